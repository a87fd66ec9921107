// Owner locks as a lock file opened without sharing: nobody else opens it while it is held,
// in this process or another.
#include <windows.h>
#undef DeleteFile  // the platform's, not the system's ANSI call

#include "host/cli/owner_lock.h"
#include "platform/files.h"

namespace host {

std::unique_ptr<OwnerLock> OwnerLock::Hold(const std::string& path, bool create) {
  // The wide call, on the path in the form the system takes (platform::FileSystemPath).
  const HANDLE file =
      ::CreateFileW(platform::FileSystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                    create ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return std::unique_ptr<OwnerLock>(new OwnerLock(path, reinterpret_cast<intptr_t>(file)));
}

OwnerLock::~OwnerLock() {
  // An open file cannot be removed here; between the two steps a name nobody holds is only
  // ever taken over by a cleanup, which removes it all the same.
  ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
  platform::DeleteFile(path_.c_str());
}

}  // namespace host
