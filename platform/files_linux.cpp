#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/last_error.h"

namespace platform {
namespace {

// errno says "no such entry" both for a missing file and for a missing folder on the way to
// it; Windows tells them apart (2 and 3), and so do we by looking at the folder.
uint32_t ErrorForPath(int err, const char* path) {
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

bool FailForPath(const char* path) {
  SetLastError(ErrorForPath(errno, path));
  return false;
}

int Descriptor(intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

intptr_t system::OpenFile(const char* path, OpenMode mode) {
  constexpr int kCommon = O_CLOEXEC | O_NOCTTY;
  int flags = 0;
  switch (mode) {
    // Non-blocking, so that a pipe without a writer cannot hold the caller; regular files,
    // the only ones let through, ignore the flag.
    case OpenMode::Read: flags = O_RDONLY | O_NONBLOCK; break;
    case OpenMode::Update: flags = O_RDWR; break;
    case OpenMode::CreateOrTruncate: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case OpenMode::CreateNew: flags = O_WRONLY | O_CREAT | O_EXCL; break;
  }
  const int fd = ::open(path, flags | kCommon, 0666);
  if (fd < 0) {
    FailForPath(path);
    return -1;
  }
  if (mode == OpenMode::Read) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      const int err = errno;
      ::close(fd);
      if (S_ISREG(info.st_mode)) SetLastErrorFromErrno(err);
      else SetLastError(kErrorAccessDenied);
      return -1;
    }
  }
  return fd;
}

bool system::CloseFile(intptr_t handle) {
  // A close interrupted by a signal has still released the descriptor on Linux.
  if (::close(Descriptor(handle)) != 0 && errno != EINTR) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

bool system::CopyPermissions(const char* path, intptr_t handle) {
  struct stat info {};
  if (::stat(path, &info) != 0) {
    if (errno == ENOENT) return true;
    SetLastErrorFromErrno();
    return false;
  }
  // The owner first (a change of owner clears the set-id bits); only the superuser may give a
  // file away, so elsewhere the group is kept where the caller belongs to it, else neither.
  if (::fchown(Descriptor(handle), info.st_uid, info.st_gid) != 0)
    (void)::fchown(Descriptor(handle), static_cast<uid_t>(-1), info.st_gid);
  if (::fchmod(Descriptor(handle), info.st_mode & 07777) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

bool system::FileSize(intptr_t handle, uint64_t* size) {
  struct stat info {};
  if (::fstat(Descriptor(handle), &info) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool system::ReadSome(intptr_t handle, uint64_t offset, void* data, size_t size, size_t* moved) {
  while (true) {
    const ssize_t got = ::pread(Descriptor(handle), data, size, off_t(offset));
    if (got >= 0) {
      *moved = static_cast<size_t>(got);
      return true;
    }
    if (errno != EINTR) {
      SetLastErrorFromErrno();
      return false;
    }
  }
}

bool system::WriteSome(intptr_t handle, uint64_t offset, const void* data, size_t size, size_t* moved) {
  while (true) {
    const ssize_t put = ::pwrite(Descriptor(handle), data, size, off_t(offset));
    if (put >= 0) {
      *moved = static_cast<size_t>(put);
      return true;
    }
    if (errno != EINTR) {
      SetLastErrorFromErrno();
      return false;
    }
  }
}

bool system::SyncFile(intptr_t handle) {
  if (::fsync(Descriptor(handle)) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

bool system::TruncateFile(intptr_t handle, uint64_t size) {
  while (::ftruncate(Descriptor(handle), off_t(size)) != 0) {
    if (errno != EINTR) {
      SetLastErrorFromErrno();
      return false;
    }
  }
  return true;
}

bool system::MoveFileReplacing(const char* from, const char* to) {
  // Windows refuses to replace a read-only file; so does the stand-in.
  if (ExamineOutputTarget(to) == OutputTarget::ReadOnly) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  if (::rename(from, to) != 0) return FailForPath(from);
  // The rename is on the disk once the folder that holds the name is.
  std::string folder(to);
  const size_t slash = folder.find_last_of('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    SetLastErrorFromErrno();
    return false;
  }
  const int synced = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  // Some file systems cannot sync a folder (EINVAL); there the rename is as durable as it gets.
  if (synced != 0 && err != EINVAL) {
    SetLastErrorFromErrno(err);
    return false;
  }
  return true;
}

bool system::FileStatus(const char* path, uint64_t* size, std::time_t* lastWrite) {
  struct stat info {};
  if (::stat(path, &info) != 0) return FailForPath(path);
  if (S_ISDIR(info.st_mode)) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  *size = static_cast<uint64_t>(info.st_size);
  *lastWrite = info.st_mtime;
  return true;
}

OutputTarget system::ExamineOutputTarget(const char* path) {
  struct stat info {};
  // A link counts as what it leads to; the rename replaces the link itself, as deleting it did.
  if (::stat(path, &info) != 0) {
    if (errno != ENOENT) return OutputTarget::Other;
    return ::lstat(path, &info) == 0 ? OutputTarget::Other : OutputTarget::Missing;  // a dangling link
  }
  if (!S_ISREG(info.st_mode)) return OutputTarget::Other;
  if ((info.st_mode & 0222) == 0 || ::access(path, W_OK) != 0) return OutputTarget::ReadOnly;
  return OutputTarget::File;
}

bool system::DeleteFile(const char* path) {
  // Only files and links to them go: a device node, a pipe or a socket under the name is the
  // system's, and deleting it (as the superuser could) would take it from everybody.
  struct stat info {};
  if (::lstat(path, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  if (::unlink(path) != 0) return FailForPath(path);
  return true;
}

const size_t kPathNameLimit = 255;  // NAME_MAX
const size_t kPathLimit = 4095;     // PATH_MAX, less the terminating zero

// Paths are bytes here, as the library takes them.
std::filesystem::path FileSystemPath(std::string_view text) { return std::filesystem::path(text); }
std::string PathText(const std::filesystem::path& path) { return path.string(); }

std::optional<std::vector<std::string>> FolderEntries(const char* folder) {
  DIR* dir = folder && *folder ? ::opendir(folder) : nullptr;
  if (!dir) {
    SetLastError(folder && *folder ? ErrorForPath(errno, folder) : kErrorInvalidParameter);
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

bool RemoveFolder(const char* folder) {
  if (!folder || !*folder) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  return ::rmdir(folder) == 0 || FailForPath(folder);
}

intptr_t system::LockOutput(const char* name) {
  // The holder removes the name before letting go; a lock taken on a file that lost its name
  // meanwhile holds nothing, so it is taken again on the file that has it now.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const int fd = ::open(name, O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
    if (fd < 0) {
      FailForPath(name);
      return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK) SetLastError(kErrorSharingViolation);
      else SetLastErrorFromErrno(err);
      return -1;
    }
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) == 0 && ::lstat(name, &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      return fd;
    ::close(fd);
  }
  SetLastError(kErrorSharingViolation);
  return -1;
}

void system::UnlockOutput(intptr_t handle, const char* name) {
  // Removed while still held, so that nobody takes a lock on a name that is going away.
  ::unlink(name);
  ::close(Descriptor(handle));
}

}  // namespace platform
