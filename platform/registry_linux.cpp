#include "platform/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "platform/last_error.h"
#include "platform/registry_model.h"

namespace platform {

// What a handle stands for; kept by value so a lookup never holds on to freed memory.
struct RegKeyObject {
  Hive hive;
  std::vector<std::string> key;  // root first
  uint32_t access;
};

namespace {

using registry::Document;

struct HiveFile {
  Hive hive;
  const char* root;
  const char* fileName;
};
constexpr HiveFile kHiveFiles[] = {
    {Hive::CurrentUser, "HKEY_CURRENT_USER", "user.reg"},
    {Hive::LocalMachine, "HKEY_LOCAL_MACHINE", "system.reg"},
};

// A hive far beyond what settings need is not read at all rather than held in memory.
constexpr off_t kMaxHiveBytes = 16 << 20;

const HiveFile& FileOf(Hive hive) {
  for (const HiveFile& file : kHiveFiles)
    if (file.hive == hive) return file;
  return kHiveFiles[0];
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string HiveFolder(Hive hive) {
  if (std::string dir = Env("QUARN_REGISTRY_DIR"); !dir.empty()) return dir;
  if (hive == Hive::LocalMachine) return "/etc/quarn-registry";
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') {
    std::string home = Env("HOME");
    if (home.empty()) {
      passwd entry{}, *found = nullptr;
      char buffer[4096];
      if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) home = found->pw_dir;
    }
    config = home + "/.config";
  }
  return config + "/quarn-registry";
}

std::string HivePath(Hive hive) { return HiveFolder(hive) + '/' + FileOf(hive).fileName; }

uint32_t Fail(uint32_t code) {
  SetLastError(code);
  return code;
}

// Closes a descriptor when it goes out of scope (which also drops an flock on it).
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// The hive's text; a missing file is an empty hive. Fails only when the file cannot be read.
uint32_t ReadHive(const std::string& path, std::string& text, mode_t* mode = nullptr) {
  text.clear();
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return errno == ENOENT ? kErrorSuccess : ErrorFromErrno(errno);
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return ErrorFromErrno(errno);
  if (info.st_size > kMaxHiveBytes) return kErrorInvalidData;
  if (mode) *mode = info.st_mode & 07777;
  text.resize(size_t(info.st_size));
  size_t done = 0;
  while (true) {
    if (done == text.size()) text.resize(text.size() + 4096);  // the file may have grown
    const ssize_t got = ::read(file.fd, text.data() + done, text.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ErrorFromErrno(errno);
    if (got == 0) break;
    done += size_t(got);
    if (done > size_t(kMaxHiveBytes)) return kErrorInvalidData;
  }
  text.resize(done);
  return kErrorSuccess;
}

uint32_t LoadDocument(Hive hive, Document& document) {
  std::string text;
  if (const uint32_t error = ReadHive(HivePath(hive), text)) return error;
  document = registry::Parse(text);
  return kErrorSuccess;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    done += size_t(put);
  }
  return true;
}

// Lets a test stop a save between the finished temporary file and the rename, to kill it there.
void TestHookBeforeRename() {
  if (Env("QUARN_REGISTRY_TEST_HOOK") == "stop-before-rename") std::raise(SIGSTOP);
}

// Changes a hive: under the hive's lock, re-read it, apply the change, and put the new text in
// place by writing a temporary file beside it and renaming that over it.
uint32_t ChangeHive(Hive hive, const std::function<void(Document&)>& change) {
  const std::string folder = HiveFolder(hive);
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) return ErrorFromErrno(made.value());
  const std::string path = HivePath(hive);

  Descriptor lock{::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)};
  if (lock.fd < 0) return ErrorFromErrno(errno);
  while (::flock(lock.fd, LOCK_EX) != 0)
    if (errno != EINTR) return ErrorFromErrno(errno);

  std::string old;
  mode_t mode = 0;
  if (const uint32_t error = ReadHive(path, old, &mode)) return error;  // never overwrite what we cannot read
  Document document = registry::Parse(old);
  const std::string before = registry::Format(document);
  change(document);
  const std::string text = registry::Format(document);
  if (text == before && !old.empty()) return kErrorSuccess;

  // Only the lock holder writes the temporary file, so a fixed name is safe; a leftover from a
  // killed save is simply overwritten.
  const std::string temporary = path + ".tmp";
  uint32_t error = kErrorSuccess;
  {
    Descriptor out{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (out.fd < 0) return ErrorFromErrno(errno);
    if (mode != 0 && ::fchmod(out.fd, mode) != 0) error = ErrorFromErrno(errno);
    if (!error && (!WriteAll(out.fd, text) || ::fsync(out.fd) != 0)) error = ErrorFromErrno(errno);
    if (!error && ::close(std::exchange(out.fd, -1)) != 0) error = ErrorFromErrno(errno);
  }
  if (!error) {
    TestHookBeforeRename();
    if (::rename(temporary.c_str(), path.c_str()) != 0) error = ErrorFromErrno(errno);
  }
  if (error) {
    ::unlink(temporary.c_str());
    return error;
  }
  // Make the rename itself durable.
  if (Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)}; dir.fd >= 0) ::fsync(dir.fd);
  return kErrorSuccess;
}

// Keys and names that the file cannot hold on one line are refused.
bool Writable(const char* text) { return !text || !std::strpbrk(text, "\r\n"); }

std::vector<std::string> KeyOf(Hive hive, const char* subkey) {
  std::vector<std::string> key = registry::SplitKeyPath(subkey ? subkey : "");
  key.insert(key.begin(), FileOf(hive).root);
  return key;
}

std::mutex handlesLock;
std::unordered_set<RegKeyObject*> liveHandles;

RegKey NewHandle(Hive hive, std::vector<std::string> key, uint32_t access) {
  auto* object = new RegKeyObject{hive, std::move(key), access};
  std::lock_guard guard(handlesLock);
  liveHandles.insert(object);
  return object;
}

std::optional<RegKeyObject> Lookup(RegKey handle) {
  std::lock_guard guard(handlesLock);
  if (!liveHandles.count(handle)) return std::nullopt;
  return *handle;
}

}  // namespace

uint32_t RegOpenKey(Hive hive, const char* subkey, uint32_t access, RegKey* out) {
  if (!out) return Fail(kErrorInvalidParameter);
  *out = nullptr;
  if (!Writable(subkey)) return Fail(kErrorInvalidParameter);
  std::vector<std::string> key = KeyOf(hive, subkey);
  if (key.size() > 1) {
    Document document;
    if (const uint32_t error = LoadDocument(hive, document)) return Fail(error);
    if (!registry::KeyExists(document, key)) return Fail(kErrorFileNotFound);
  }
  *out = NewHandle(hive, std::move(key), access);
  return kErrorSuccess;
}

uint32_t RegCreateKey(Hive hive, const char* subkey, RegKey* out) {
  if (!out) return Fail(kErrorInvalidParameter);
  *out = nullptr;
  if (!Writable(subkey)) return Fail(kErrorInvalidParameter);
  std::vector<std::string> key = KeyOf(hive, subkey);
  Document document;
  const bool exists = key.size() == 1 || (LoadDocument(hive, document) == 0 && registry::KeyExists(document, key));
  if (!exists) {
    const uint32_t error = ChangeHive(hive, [&](Document& d) {
      if (!registry::KeyExists(d, key)) registry::CreateKey(d, key);
    });
    if (error) return Fail(error);
  }
  *out = NewHandle(hive, std::move(key), KEY_ALL_ACCESS);
  return kErrorSuccess;
}

uint32_t RegQueryValue(RegKey handle, const char* name, uint32_t* type, uint8_t* data, uint32_t* size) {
  const auto key = Lookup(handle);
  if (!key) return Fail(kErrorInvalidHandle);
  if (!(key->access & KEY_QUERY_VALUE)) return Fail(kErrorAccessDenied);
  if (data && !size) return Fail(kErrorInvalidParameter);
  Document document;
  if (const uint32_t error = LoadDocument(key->hive, document)) return Fail(error);
  const registry::Value* value = registry::FindValue(document, key->key, name ? name : "");
  if (!value) return Fail(kErrorFileNotFound);
  if (type) *type = value->type;
  if (!size) return kErrorSuccess;
  const auto needed = uint32_t(value->data.size());
  const uint32_t room = *size;
  *size = needed;
  if (!data) return kErrorSuccess;
  if (needed > room) return Fail(kErrorMoreData);
  std::memcpy(data, value->data.data(), needed);
  return kErrorSuccess;
}

uint32_t RegSetValue(RegKey handle, const char* name, uint32_t type, const uint8_t* data, uint32_t size) {
  const auto key = Lookup(handle);
  if (!key) return Fail(kErrorInvalidHandle);
  if (!(key->access & KEY_SET_VALUE)) return Fail(kErrorAccessDenied);
  if ((!data && size) || !Writable(name)) return Fail(kErrorInvalidParameter);
  registry::Value value{name ? name : "", type, std::vector<uint8_t>(data, data + size)};
  const uint32_t error = ChangeHive(key->hive, [&](Document& d) { registry::SetValue(d, key->key, value); });
  return error ? Fail(error) : kErrorSuccess;
}

uint32_t RegCloseKey(RegKey handle) {
  {
    std::lock_guard guard(handlesLock);
    if (!liveHandles.erase(handle)) return Fail(kErrorInvalidHandle);
  }
  delete handle;
  return kErrorSuccess;
}

}  // namespace platform
