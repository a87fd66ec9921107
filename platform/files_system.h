// Internal to platform/: the file calls each system implements (files_linux.cpp,
// files_win32.cpp) under the checks and loops of files.cpp. A handle is the system's
// descriptor or handle as an integer, -1 for none. Failures set the last error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "platform/files.h"

namespace platform::system {

enum class OpenMode {
  Read,              // existing regular file, read-only; anything else is kErrorAccessDenied
  Update,            // existing file, read and write; a folder is kErrorAccessDenied
  CreateOrTruncate,  // write-only
  CreateNew,         // write-only; an existing file is kErrorFileExists
};

// The path is neither null nor empty here.
intptr_t OpenFile(const char* path, OpenMode mode);
bool CloseFile(intptr_t handle);
// Gives the file `handle` the permission bits of the file at `path` where the system has
// them; a missing `path` leaves the defaults.
bool CopyPermissions(const char* path, intptr_t handle);
bool FileSize(intptr_t handle, uint64_t* size);
// One read or write of at most `size` bytes at `offset`; *moved 0 is the end of the file (read)
// or no progress (write).
bool ReadSome(intptr_t handle, uint64_t offset, void* data, size_t size, size_t* moved);
bool WriteSome(intptr_t handle, uint64_t offset, const void* data, size_t size, size_t* moved);
bool SyncFile(intptr_t handle);
bool TruncateFile(intptr_t handle, uint64_t size);

// The paths are neither null nor empty here.
// The size and last write time of a file that is not a folder (kErrorAccessDenied).
bool FileStatus(const char* path, uint64_t* size, std::time_t* lastWrite);
bool MoveFileReplacing(const char* from, const char* to);
OutputTarget ExamineOutputTarget(const char* path);
bool DeleteFile(const char* path);
// Creates or opens the lock file `name` and holds it without waiting: kErrorSharingViolation
// when someone holds it. UnlockOutput removes the file and lets go of it.
intptr_t LockOutput(const char* name);
void UnlockOutput(intptr_t handle, const char* name);

}  // namespace platform::system
