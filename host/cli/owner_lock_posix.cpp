// Owner locks as flock on the lock file: a lock of one open file, so threads of one process
// exclude each other as processes do.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/cli/owner_lock.h"

namespace host {

std::unique_ptr<OwnerLock> OwnerLock::Hold(const std::string& path, bool create) {
  const int fd =
      ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT | O_EXCL : 0), 0600);
  if (fd < 0) return nullptr;
  // Between open and flock someone else may have held the file and removed it; only a lock
  // on the file that still has the name counts.
  struct stat held, named;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0 ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<OwnerLock>(new OwnerLock(path, fd));
}

OwnerLock::~OwnerLock() {
  // Removed while still held, so that nobody takes over a name that is going away.
  ::unlink(path_.c_str());
  ::close(static_cast<int>(handle_));
}

}  // namespace host
