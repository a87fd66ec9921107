// A lock file that marks a temporary output folder as in use. The process writing into the
// folder holds it; the system lets go of it when that process ends in any way (kill -9 too),
// so a later run can tell a leftover from a folder that a live encode is still writing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace host {

class OwnerLock {
 public:
  /// Creates the lock file `path` and holds it; null when the name is taken or cannot be made.
  static std::unique_ptr<OwnerLock> Create(const std::string& path) { return Hold(path, true); }
  /// Holds the existing lock file `path` of an owner that has ended; null when there is no such
  /// file or a live owner holds it.
  static std::unique_ptr<OwnerLock> TakeOver(const std::string& path) { return Hold(path, false); }
  /// Removes the lock file and lets go of it.
  ~OwnerLock();

  OwnerLock(const OwnerLock&) = delete;
  OwnerLock& operator=(const OwnerLock&) = delete;

 private:
  OwnerLock(std::string path, intptr_t handle) : path_(std::move(path)), handle_(handle) {}
  // One per system (owner_lock_posix.cpp, owner_lock_win32.cpp).
  static std::unique_ptr<OwnerLock> Hold(const std::string& path, bool create);
  std::string path_;
  intptr_t handle_;
};

}  // namespace host
