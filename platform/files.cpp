#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/last_error.h"

namespace platform {
namespace {

bool ValidPath(const char* path) {
  if (path && *path) return true;
  SetLastError(path ? kErrorPathNotFound : kErrorInvalidParameter);
  return false;
}

// The status of a file that is not a folder.
std::optional<struct stat> StatFile(const char* path) {
  if (!ValidPath(path)) return std::nullopt;
  struct stat info {};
  if (::stat(path, &info) != 0) {
    SetLastError(ErrorFromErrnoForPath(errno, path));
    return std::nullopt;
  }
  if (S_ISDIR(info.st_mode)) {
    SetLastError(kErrorAccessDenied);
    return std::nullopt;
  }
  return info;
}

}  // namespace

uint32_t ErrorFromErrnoForPath(int err, const char* path) {
  // errno says "no such entry" both for a missing file and for a missing folder on the way to
  // it; Windows tells them apart (2 and 3), and so do we by looking at the folder.
  if (err == ENOENT && path) {
    std::string folder(path);
    const size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos) {
      folder.resize(slash == 0 ? 1 : slash);
      struct stat info {};
      if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return kErrorPathNotFound;
    }
  }
  return ErrorFromErrno(err);
}

bool CanOpenForReading(const char* path) {
  if (!ValidPath(path)) return false;
  // Non-blocking, so that a pipe without a writer cannot hold the caller.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    SetLastError(ErrorFromErrnoForPath(errno, path));
    return false;
  }
  struct stat info {};
  const bool stated = ::fstat(fd, &info) == 0;
  const int statError = errno;
  ::close(fd);
  if (!stated) {
    SetLastErrorFromErrno(statError);
    return false;
  }
  if (S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  return true;
}

std::optional<File> File::CreateOrTruncate(const char* path) {
  if (!ValidPath(path)) return std::nullopt;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    SetLastError(ErrorFromErrnoForPath(errno, path));
    return std::nullopt;
  }
  return File(fd);
}

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

bool File::Write(const void* data, size_t size) {
  if (fd_ < 0) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd_, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      SetLastErrorFromErrno();
      return false;
    }
    if (written == 0) {  // no progress and no reason given: the medium is full
      SetLastError(kErrorDiskFull);
      return false;
    }
    bytes += written;
    size -= size_t(written);
  }
  return true;
}

bool File::Close() {
  if (fd_ < 0) {
    SetLastError(kErrorInvalidHandle);
    return false;
  }
  const int result = ::close(fd_);
  fd_ = -1;
  if (result != 0 && errno != EINTR) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

std::optional<uint64_t> GetFileSize(const char* path) {
  const auto info = StatFile(path);
  if (!info) return std::nullopt;
  return uint64_t(info->st_size);
}

std::optional<std::time_t> GetLastWriteTime(const char* path) {
  const auto info = StatFile(path);
  if (!info) return std::nullopt;
  return info->st_mtime;
}

bool DeleteFile(const char* path) {
  if (!ValidPath(path)) return false;
  // Only files and links to them go: a device node, a pipe or a socket under the name is the
  // system's, and deleting it (as the superuser could) would take it from everybody.
  struct stat info {};
  if (::lstat(path, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  if (::unlink(path) != 0) {
    SetLastError(ErrorFromErrnoForPath(errno, path));
    return false;
  }
  return true;
}

}  // namespace platform
