/*
 * Checks arguments, loops over partial transfers and keeps the last-error value through cleanup,
 * while the system:: functions make the actual calls. Paths go through ValidPath first, so that
 * system:: sees neither null nor empty ones. To replace a file, a caller takes one from
 * CreateBeside, then uses Write, Sync and Close before MoveFileReplacing; DeleteLeftoversBeside
 * clears up where that sequence stopped early. File and OutputLock each own one handle, -1 meaning
 * none, and a move hands it over so that it is let go once.
 */
#include "platform/files.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <utility>
#include <vector>

#include "platform/files_system.h"
#include "platform/last_error.h"

namespace platform {
namespace {

// An empty path sets kErrorPathNotFound, a null one kErrorInvalidParameter.
bool ValidPath(const char* path) {
  if (path && *path) return true;
  SetLastError(path ? kErrorPathNotFound : kErrorInvalidParameter);
  return false;
}

// A temporary file's name: the target's, this mark and a suffix of six letters and digits.
constexpr char kTemporaryMark[] = ".tmp-";
constexpr size_t kSuffixLength = 6;

}  // namespace

// sizeof counts the terminating zero, hence the -1: 5 characters of mark and 6 of suffix make 11.
const size_t kTemporaryNameExtra = sizeof kTemporaryMark - 1 + kSuffixLength;

namespace {

// Six letters and digits, different on each call and in each process.
std::string UniqueSuffix() {
  static constexpr char kCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Seeded per call: a thread-local generator would make the thread runtime keep state for
  // each calling thread in the DLL, left behind when a host unloads it.
  std::mt19937 random{std::random_device{}()};
  // Both bounds are included. The array holds 36 characters and a zero, so the last index is 37 -
  // 2 = 35.
  std::uniform_int_distribution<size_t> pick(0, sizeof kCharacters - 2);
  std::string suffix(kSuffixLength, ' ');
  for (char& c : suffix) c = kCharacters[pick(random)];
  return suffix;
}

// Whether `name` is `target` followed by one or more ".tmp-" and six letters or digits.
bool IsTemporaryNameOf(const std::string& name, const std::string& target) {
  // A name equal to the target is refused too, so the target itself never counts as its own
  // leftover.
  if (name.size() <= target.size() || name.compare(0, target.size(), target) != 0) return false;
  const size_t group = sizeof kTemporaryMark - 1 + kSuffixLength;
  size_t at = target.size();
  // Only whole groups of 11 pass, which keeps the loop below inside the name. For target "a.txt",
  // "a.txt.tmp-abc123" leaves 16 - 5 = 11 characters, one group.
  if ((name.size() - at) % group != 0) return false;
  for (; at < name.size(); at += group) {
    if (name.compare(at, sizeof kTemporaryMark - 1, kTemporaryMark) != 0) return false;
    for (size_t i = at + sizeof kTemporaryMark - 1; i < at + group; ++i)
      if (!((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= '0' && name[i] <= '9'))) return false;
  }
  return true;
}

}  // namespace

size_t DeleteLeftoversBeside(const char* path) {
  if (!ValidPath(path)) return 0;
  namespace fs = std::filesystem;
  const fs::path target = FileSystemPath(path);
  // A bare file name has no parent path, so its folder is the current one.
  const std::string folder = target.has_parent_path() ? PathText(target.parent_path()) : std::string(".");
  const std::string name = PathText(target.filename());
  // A path that ends in a separator has no file name; an empty target would match temporary names
  // that belong to no target.
  if (name.empty()) return 0;
  size_t removed = 0;
  // A folder that cannot be read counts as one without leftovers.
  for (const std::string& found : FolderEntries(folder.c_str()).value_or(std::vector<std::string>{})) {
    if (IsTemporaryNameOf(found, name) &&
        DeleteFile(PathText(FileSystemPath(folder) / FileSystemPath(found)).c_str()))
      ++removed;
  }
  return removed;
}

// The temporary File closes at the end of the statement, and its destructor keeps the last error
// of a failed open.
bool CanOpenForReading(const char* path) { return File::OpenForReading(path).has_value(); }

std::optional<File> File::OpenForReading(const char* path) {
  if (!ValidPath(path)) return std::nullopt;
  const intptr_t handle = system::OpenFile(path, system::OpenMode::Read);
  if (handle == -1) return std::nullopt;
  return File(handle);
}

std::optional<File> File::OpenForUpdate(const char* path) {
  if (!ValidPath(path)) return std::nullopt;
  const intptr_t handle = system::OpenFile(path, system::OpenMode::Update);
  if (handle == -1) return std::nullopt;
  return File(handle);
}

std::optional<File> File::CreateOrTruncate(const char* path) {
  if (!ValidPath(path)) return std::nullopt;
  const intptr_t handle = system::OpenFile(path, system::OpenMode::CreateOrTruncate);
  if (handle == -1) return std::nullopt;
  return File(handle);
}

std::optional<File> File::CreateBeside(const char* path, std::string* name) {
  if (!ValidPath(path)) return std::nullopt;
  if (!name) {
    SetLastError(kErrorInvalidParameter);
    return std::nullopt;
  }
  // A name taken by someone else is tried again with other letters; 36^6 names make a
  // hundred misses in a row mean something else is wrong.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = std::string(path) + kTemporaryMark + UniqueSuffix();
    const intptr_t handle = system::OpenFile(candidate.c_str(), system::OpenMode::CreateNew);
    if (handle == -1) {
      // Only a name collision is worth another suffix; other errors would come back with each
      // name.
      if (GetLastError() == kErrorFileExists) continue;
      return std::nullopt;
    }
    File file(handle);
    if (!system::CopyPermissions(path, handle)) {
      // Closing and deleting may change the last error, and the caller needs the one from
      // CopyPermissions.
      const uint32_t error = GetLastError();
      // Closed before the deletion, because Windows does not delete a file whose open handle does
      // not share deletion.
      file.Close();
      DeleteFile(candidate.c_str());
      SetLastError(error);
      return std::nullopt;
    }
    *name = std::move(candidate);
    return file;
  }
  // The last error is still kErrorFileExists from the final attempt.
  return std::nullopt;
}

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), appendAt_(std::exchange(other.appendAt_, 0)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The result of this close is dropped; call Close first where a late write failure matters.
    if (handle_ != -1) system::CloseFile(handle_);
    handle_ = std::exchange(other.handle_, -1);
    appendAt_ = std::exchange(other.appendAt_, 0);
  }
  return *this;
}

File::~File() {
  if (handle_ != -1) {
    // A File often goes out of scope on an error return, where the caller has yet to read the last
    // error.
    const uint32_t saved = GetLastError();
    system::CloseFile(handle_);
    SetLastError(saved);
  }
}

std::optional<uint64_t> File::Size() const {
  uint64_t size = 0;
  if (handle_ == -1) {
    SetLastError(kErrorInvalidHandle);
    return std::nullopt;
  }
  if (!system::FileSize(handle_, &size)) return std::nullopt;
  return size;
}

bool File::ReadAt(uint64_t offset, void* data, size_t size, size_t* done) const {
  if (!done || (!data && size)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  *done = 0;
  if (handle_ == -1) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  auto* bytes = static_cast<uint8_t*>(data);
  // One call may bring less than asked. With 10 bytes in the file, offset 4 and size 20, the first
  // call gives 6, the next 0, and the result is true with *done 6. After a failure *done still
  // counts what arrived before it.
  while (*done < size) {
    size_t got = 0;
    if (!system::ReadSome(handle_, offset + *done, bytes + *done, size - *done, &got)) return false;
    if (got == 0) break;  // the end of the file
    *done += got;
  }
  return true;
}

bool File::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (!data && size) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  if (handle_ == -1) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  // When a later call fails, the parts already written stay in the file.
  while (done < size) {
    size_t put = 0;
    if (!system::WriteSome(handle_, offset + done, bytes + done, size - done, &put)) return false;
    if (put == 0) {  // no progress and no reason given: the medium is full
      SetLastError(kErrorDiskFull);
      return false;
    }
    done += put;
  }
  return true;
}

bool File::Write(const void* data, size_t size) {
  if (!WriteAt(appendAt_, data, size)) return false;
  // Moves on only after a complete write, so a failed Write leaves the append position where it
  // was.
  appendAt_ += size;
  return true;
}

bool File::Sync() {
  if (handle_ == -1) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  return system::SyncFile(handle_);
}

bool File::Truncate(uint64_t size) {
  if (handle_ == -1) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  if (!system::TruncateFile(handle_, size)) return false;
  // Keeps appends from leaving a gap: position 100 cut to 40 becomes 40, while position 10 stays
  // 10.
  appendAt_ = std::min(appendAt_, size);
  return true;
}

bool File::Close() {
  if (handle_ == -1) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  // The handle is given up before the result is known, so after a failed close the destructor does
  // not close it again. A second Close gives kErrorInvalidHandle.
  return system::CloseFile(std::exchange(handle_, -1));
}

bool MoveFileReplacing(const char* from, const char* to) {
  if (!ValidPath(from) || !ValidPath(to)) return false;
  return system::MoveFileReplacing(from, to);
}

bool CopyPermissions(const char* from, const char* to) {
  if (!ValidPath(from) || !ValidPath(to)) return false;
  // Update needs an existing `to` that the caller may write.
  const intptr_t handle = system::OpenFile(to, system::OpenMode::Update);
  if (handle == -1) return false;
  if (!system::CopyPermissions(from, handle)) {
    const uint32_t error = GetLastError();
    system::CloseFile(handle);
    SetLastError(error);
    return false;
  }
  return system::CloseFile(handle);
}

std::optional<uint64_t> GetFileSize(const char* path) {
  uint64_t size = 0;
  std::time_t time = 0;
  if (!ValidPath(path) || !system::FileStatus(path, &size, &time)) return std::nullopt;
  return size;
}

std::optional<std::time_t> GetLastWriteTime(const char* path) {
  uint64_t size = 0;
  std::time_t time = 0;
  if (!ValidPath(path) || !system::FileStatus(path, &size, &time)) return std::nullopt;
  return time;
}

bool DeleteFile(const char* path) { return ValidPath(path) && system::DeleteFile(path); }

// Four letters follow ".tmp-" here, not six, so IsTemporaryNameOf does not take a lock file for a
// leftover.
constexpr char kLockMark[] = ".tmp-lock";

std::optional<OutputLock> OutputLock::Take(const char* path) {
  if (!ValidPath(path)) return std::nullopt;
  // The lock keeps this name because UnlockOutput may need it to remove the file.
  std::string name = std::string(path) + kLockMark;
  const intptr_t handle = system::LockOutput(name.c_str());
  if (handle == -1) return std::nullopt;
  return OutputLock(std::move(name), handle);
}

size_t OutputLock::RemoveUnheld(const char* folder) {
  if (!ValidPath(folder)) return 0;
  constexpr size_t kMarkLength = sizeof kLockMark - 1;
  size_t removed = 0;
  for (const std::string& name : FolderEntries(folder).value_or(std::vector<std::string>{})) {
    // A name that is only the mark is passed over, as it belongs to no output.
    if (name.size() <= kMarkLength || name.compare(name.size() - kMarkLength, kMarkLength, kLockMark) != 0)
      continue;
    const std::string lockFile = PathText(FileSystemPath(folder) / FileSystemPath(name));
    // Only what a lock leaves: an empty file (a folder or link has no size here).
    if (GetFileSize(lockFile.c_str()).value_or(1) != 0) continue;
    // Take adds the mark again and so arrives at the same lock file. If it succeeds, the temporary
    // lock is released at the end of the statement, which removes the file; a lock held elsewhere
    // adds 0.
    removed += Take(lockFile.substr(0, lockFile.size() - kMarkLength).c_str()).has_value();
  }
  return removed;
}

OutputLock::OutputLock(OutputLock&& other) noexcept
    : name_(std::move(other.name_)), handle_(std::exchange(other.handle_, -1)) {}

OutputLock& OutputLock::operator=(OutputLock&& other) noexcept {
  if (this != &other) {
    // Must come before name_ changes, since the old handle is released together with the old name.
    Release();
    name_ = std::move(other.name_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

OutputLock::~OutputLock() { Release(); }

void OutputLock::Release() {
  if (handle_ == -1) return;
  const uint32_t saved = GetLastError();
  // handle_ becomes -1 here, so releasing again does nothing.
  system::UnlockOutput(std::exchange(handle_, -1), name_.c_str());
  SetLastError(saved);
}

OutputTarget ExamineOutputTarget(const char* path) {
  // An invalid path counts as Other, which callers may not replace, rather than as Missing.
  return ValidPath(path) ? system::ExamineOutputTarget(path) : OutputTarget::Other;
}

}  // namespace platform
