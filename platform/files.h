// Files, with failures reported through the thread's last-error value (platform/last_error.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>

#include "platform/api.h"

namespace platform {

// The Windows code for a failure `err` (an errno value) of an operation on `path`: a missing
// folder on the way to the file is kErrorPathNotFound (3), a missing file kErrorFileNotFound.
QUARN_PLATFORM_API uint32_t ErrorFromErrnoForPath(int err, const char* path);

// Whether the file opens for reading, as an open-existing read-only open would; the file is
// closed again at once. A folder, a pipe or a socket is not a readable file (kErrorAccessDenied).
QUARN_PLATFORM_API bool CanOpenForReading(const char* path);

// A file opened for writing; closed when it goes out of scope.
class QUARN_PLATFORM_API File {
 public:
  // Creates the file, or empties an existing one (readable and writable, as the umask allows).
  static std::optional<File> CreateOrTruncate(const char* path);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Writes all bytes or fails (a full disk is kErrorDiskFull).
  bool Write(const void* data, size_t size);
  // Closes now, reporting what a late write-back failure says; the destructor cannot.
  bool Close();

 private:
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Size in bytes of a file (not a folder).
QUARN_PLATFORM_API std::optional<uint64_t> GetFileSize(const char* path);
// Last modification time of a file (not a folder), in seconds since 1970 UTC.
QUARN_PLATFORM_API std::optional<std::time_t> GetLastWriteTime(const char* path);
// Removes a file (or a symbolic link); a folder, device, pipe or socket is refused with
// kErrorAccessDenied.
QUARN_PLATFORM_API bool DeleteFile(const char* path);

}  // namespace platform
