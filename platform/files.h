// Files, with failures reported through the thread's last-error value (platform/last_error.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/api.h"

namespace platform {

// Whether the file opens for reading, as File::OpenForReading does; closed again at once.
QUARN_PLATFORM_API bool CanOpenForReading(const char* path);

// An open file; closed when it goes out of scope. Reads and writes at offsets do not move the
// position that Write appends at.
class QUARN_PLATFORM_API File {
 public:
  // An existing file, for reading. A folder, pipe, socket or device is no file to read a
  // source from (kErrorAccessDenied); a pipe without a writer does not hold the caller.
  static std::optional<File> OpenForReading(const char* path);
  // An existing file, for reading and writing; a folder is refused (kErrorAccessDenied).
  static std::optional<File> OpenForUpdate(const char* path);
  // Creates the file, or empties an existing one (with the system's default permissions).
  static std::optional<File> CreateOrTruncate(const char* path);
  // Creates a new file with a name of its own in the folder of `path` ("<path>.tmp-" and six
  // letters or digits), to be moved over `path` by MoveFileReplacing. Where the system has
  // permission bits it gets those of `path`, or the default ones when `path` does not exist,
  // and the owner and group of `path` as far as the caller may give them (the superuser any;
  // others their own, and a group they belong to).
  // *name receives the name.
  static std::optional<File> CreateBeside(const char* path, std::string* name);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // The file's size in bytes now.
  std::optional<uint64_t> Size() const;
  // Reads up to `size` bytes at `offset`; *done falls short of `size` only at the end of the file.
  bool ReadAt(uint64_t offset, void* data, size_t size, size_t* done) const;
  // Writes all bytes at `offset` or fails (a full disk is kErrorDiskFull).
  bool WriteAt(uint64_t offset, const void* data, size_t size);
  // Writes all bytes behind what Write wrote before (from the start of the file) or fails.
  bool Write(const void* data, size_t size);
  // Puts what was written on the disk.
  bool Sync();
  // Cuts the file to `size` bytes (no larger than it is); appends continue from there.
  bool Truncate(uint64_t size);
  // Closes now, reporting what a late write-back failure says; the destructor cannot.
  bool Close();

 private:
  explicit File(intptr_t handle) : handle_(handle) {}
  intptr_t handle_ = -1;  // the system's descriptor or handle; -1 is none on both systems
  uint64_t appendAt_ = 0;
};

// Moves the file `from` over `to` in one step: `to` is the old file or the new one, never
// missing or half written, also after a crash; the move itself is on the disk when this
// returns. Both must be in the same folder (or at least on the same volume). On Windows neither
// may be open, also not for reading: the system replaces no open file (kErrorAccessDenied).
// A read-only `to` (OutputTarget::ReadOnly) is not replaced either: kErrorAccessDenied.
QUARN_PLATFORM_API bool MoveFileReplacing(const char* from, const char* to);

// Gives the file `to` the permission bits of the file `from` where the system has them, as
// CreateBeside gives its new file those of `path`: for a file written elsewhere that is to be
// moved over `from`. A missing `from` leaves `to` as it is.
QUARN_PLATFORM_API bool CopyPermissions(const char* from, const char* to);

// Removes what CreateBeside made for `path` and nobody moved over it, as a process that ended
// before finishing leaves it: the files in its folder named "<path>.tmp-" and six letters or
// digits, also repeated (a temporary file made beside a temporary file). Nothing else is
// touched. Returns how many were removed.
QUARN_PLATFORM_API size_t DeleteLeftoversBeside(const char* path);

// One export's hold on an output path: while it lives, taking it again (in this process or
// another) fails at once with kErrorSharingViolation. It is an advisory lock on an empty file
// beside the path, "<path>.tmp-lock" (within kTemporaryNameExtra), which goes when the lock is
// let go; the system lets go of a process that ends in any way, and a lock file such a process
// left is taken over.
class QUARN_PLATFORM_API OutputLock {
 public:
  static std::optional<OutputLock> Take(const char* path);
  // Removes the (empty) lock files in `folder` that nobody holds, of processes killed while
  // they held them; returns how many. Each is taken for a moment to tell, as a lock.
  static size_t RemoveUnheld(const char* folder);

  OutputLock(OutputLock&& other) noexcept;
  OutputLock& operator=(OutputLock&& other) noexcept;
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;
  ~OutputLock();

 private:
  OutputLock(std::string name, intptr_t handle) : name_(std::move(name)), handle_(handle) {}
  void Release();
  std::string name_;
  intptr_t handle_ = -1;
};

// What is at a path that an output is to be written to.
enum class OutputTarget {
  Missing,   // nothing: the output is a new file
  File,      // a file the user may replace
  ReadOnly,  // a file the user may not write, so not replace either: the read-only attribute
             // on Windows; here a file the user lacks write permission for, or one that has no
             // write permission at all (as the attribute binds administrators too)
  Other,     // a folder, device, pipe or socket: nothing a rename may replace
};
QUARN_PLATFORM_API OutputTarget ExamineOutputTarget(const char* path);

// A path as this layer's functions take it (text in the process's ANSI code page) as the
// file-system library's path, and back. On Windows the library's own conversions of narrow
// text are not the code page's, and a path too long for the system's plain form (MAX_PATH)
// gets its long form ("\\?\C:\...", "\\?\UNC\..."), which PathText takes off again.
QUARN_PLATFORM_API std::filesystem::path FileSystemPath(std::string_view text);
QUARN_PLATFORM_API std::string PathText(const std::filesystem::path& path);

// The names in a folder ("." and ".." left out), in no set order; absent when it cannot be
// read. Unlike the file-system library's iterators on Windows, paths past MAX_PATH work.
QUARN_PLATFORM_API std::optional<std::vector<std::string>> FolderEntries(const char* folder);
// Removes an empty folder.
QUARN_PLATFORM_API bool RemoveFolder(const char* folder);

// The most characters of one name in a path, and of a whole path, that the system takes:
// 255 and 32767 on Windows (through the long form), 255 and 4095 on Linux.
QUARN_PLATFORM_API extern const size_t kPathNameLimit;
QUARN_PLATFORM_API extern const size_t kPathLimit;
// The characters CreateBeside adds to a name: ".tmp-" and six letters or digits.
QUARN_PLATFORM_API extern const size_t kTemporaryNameExtra;

// Size in bytes of a file (not a folder).
QUARN_PLATFORM_API std::optional<uint64_t> GetFileSize(const char* path);
// Last modification time of a file (not a folder), in seconds since 1970 UTC.
QUARN_PLATFORM_API std::optional<std::time_t> GetLastWriteTime(const char* path);
// Removes a file (or a symbolic link); a folder, device, pipe or socket is refused with
// kErrorAccessDenied.
QUARN_PLATFORM_API bool DeleteFile(const char* path);

}  // namespace platform
