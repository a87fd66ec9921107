#include "platform/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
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

// Settings need a few kilobytes; a hive far beyond that is refused rather than parsed.
constexpr off_t kMaxHiveBytes = 4 << 20;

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

// What a hive file was when it was read: a rename, a rewrite or a change of size shows.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const FileIdentity& o) const {
    const auto same = [](const timespec& a, const timespec& b) {
      return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return device == o.device && inode == o.inode && size == o.size && same(modified, o.modified) &&
           same(changed, o.changed);
  }
};

FileIdentity IdentityOf(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// A parsed hive as read from its file; `exists` is false for a missing file (an empty hive).
struct Snapshot {
  std::shared_ptr<const Document> document;
  bool exists = false;
  mode_t mode = 0;
  FileIdentity identity;
  bool keep = false;  // may stand for the file while its identity is unchanged
};

// The last parse of each hive in this process, by path.
std::mutex cacheLock;
std::map<std::string, Snapshot> cache;

// The hive's text; a missing file is an empty hive. Fails only when the file cannot be read.
uint32_t ReadHive(const std::string& path, Snapshot& snapshot) {
  Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    if (errno != ENOENT) return ErrorFromErrno(errno);
    snapshot = {std::make_shared<const Document>(), false, 0, {}, false};
    return kErrorSuccess;
  }
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return ErrorFromErrno(errno);
  if (info.st_size > kMaxHiveBytes) return kErrorFileTooLarge;
  std::string text(static_cast<size_t>(info.st_size), '\0');
  size_t done = 0;
  while (true) {
    if (done == text.size()) text.resize(text.size() + 4096);  // the file may have grown
    const ssize_t got = ::read(file.fd, text.data() + done, text.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ErrorFromErrno(errno);
    if (got == 0) break;
    done += static_cast<size_t>(got);
    if (done > static_cast<size_t>(kMaxHiveBytes)) return kErrorFileTooLarge;
  }
  text.resize(done);
  snapshot = {std::make_shared<const Document>(registry::Parse(text)), true, mode_t(info.st_mode & 07777),
              IdentityOf(info)};
  // What was read is the file the identity names only if nothing wrote it while it was read,
  // and file times advance in clock ticks: a file changed within the last second could change
  // again unseen, so only an older one is kept.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const time_t latest = std::max(info.st_mtim.tv_sec, info.st_ctim.tv_sec);
  snapshot.keep = done == static_cast<size_t>(info.st_size) && now.tv_sec > latest + 1;
  return kErrorSuccess;
}

// The hive as it is on disk now: the kept parse while the file is unchanged, else a new one.
uint32_t Load(const std::string& path, Snapshot& snapshot) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (info.st_size > kMaxHiveBytes) return kErrorFileTooLarge;
    std::lock_guard guard(cacheLock);
    const auto kept = cache.find(path);
    if (kept != cache.end() && kept->second.identity == IdentityOf(info)) {
      snapshot = kept->second;
      return kErrorSuccess;
    }
  }
  if (const uint32_t error = ReadHive(path, snapshot)) return error;
  if (snapshot.keep) {
    std::lock_guard guard(cacheLock);
    cache[path] = snapshot;
  }
  return kErrorSuccess;
}

uint32_t LoadDocument(Hive hive, std::shared_ptr<const Document>& document) {
  Snapshot snapshot;
  if (const uint32_t error = Load(HivePath(hive), snapshot)) return error;
  document = std::move(snapshot.document);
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
    done += static_cast<size_t>(put);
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

  // Read afresh under the lock: a change never builds on a kept parse, however the file's
  // times fell.
  Snapshot old;
  if (const uint32_t error = ReadHive(path, old)) return error;  // never overwrite what we cannot read
  Document document = *old.document;
  const std::string before = registry::Format(document);
  change(document);
  const std::string text = registry::Format(document);
  if (text == before && old.exists) return kErrorSuccess;

  // Only the lock holder writes the temporary file, so a fixed name is safe; a leftover from a
  // killed save is simply overwritten.
  const std::string temporary = path + ".tmp";
  uint32_t error = kErrorSuccess;
  {
    Descriptor out{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (out.fd < 0) return ErrorFromErrno(errno);
    if (old.mode != 0 && ::fchmod(out.fd, old.mode) != 0) error = ErrorFromErrno(errno);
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
  if (Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)}; dir.fd >= 0)
    ::fsync(dir.fd);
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
    std::shared_ptr<const Document> document;
    if (const uint32_t error = LoadDocument(hive, document)) return Fail(error);
    if (!registry::KeyExists(*document, key)) return Fail(kErrorFileNotFound);
  }
  *out = NewHandle(hive, std::move(key), access);
  return kErrorSuccess;
}

uint32_t RegCreateKey(Hive hive, const char* subkey, RegKey* out) {
  if (!out) return Fail(kErrorInvalidParameter);
  *out = nullptr;
  if (!Writable(subkey)) return Fail(kErrorInvalidParameter);
  std::vector<std::string> key = KeyOf(hive, subkey);
  std::shared_ptr<const Document> document;
  const bool exists =
      key.size() == 1 || (LoadDocument(hive, document) == 0 && registry::KeyExists(*document, key));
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
  std::shared_ptr<const Document> document;
  if (const uint32_t error = LoadDocument(key->hive, document)) return Fail(error);
  const registry::Value* value = registry::FindValue(*document, key->key, name ? name : "");
  if (!value) return Fail(kErrorFileNotFound);
  if (type) *type = value->type;
  if (!size) return kErrorSuccess;
  const auto needed = static_cast<uint32_t>(value->data.size());
  const uint32_t room = *size;
  *size = needed;
  if (!data) return kErrorSuccess;
  if (needed > room) return Fail(kErrorMoreData);
  std::memcpy(data, value->data.data(), needed);
  return kErrorSuccess;
}

uint32_t RegSetValues(RegKey handle, const RegValueWrite* values, uint32_t count) {
  const auto key = Lookup(handle);
  if (!key) return Fail(kErrorInvalidHandle);
  if (!(key->access & KEY_SET_VALUE)) return Fail(kErrorAccessDenied);
  if (!values && count) return Fail(kErrorInvalidParameter);
  std::vector<registry::Value> batch;
  batch.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const RegValueWrite& v = values[i];
    if ((!v.data && v.size) || !Writable(v.name)) return Fail(kErrorInvalidParameter);
    batch.push_back({v.name ? v.name : "", v.type, std::vector<uint8_t>(v.data, v.data + v.size)});
  }
  const uint32_t error = ChangeHive(key->hive, [&](Document& d) {
    for (registry::Value& value : batch) registry::SetValue(d, key->key, std::move(value));
  });
  return error ? Fail(error) : kErrorSuccess;
}

uint32_t RegSetValue(RegKey key, const char* name, uint32_t type, const uint8_t* data, uint32_t size) {
  const RegValueWrite value{name, type, data, size};
  return RegSetValues(key, &value, 1);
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
