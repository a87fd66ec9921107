#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/last_error.h"
#include "platform/win32.h"

namespace platform {
namespace {

HANDLE Handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

OVERLAPPED At(uint64_t offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = DWORD(offset);
  overlapped.OffsetHigh = DWORD(offset >> 32);
  return overlapped;
}

// One call moves at most this much, well inside a DWORD.
constexpr size_t kMostPerCall = static_cast<size_t>(1) << 30;

}  // namespace

intptr_t system::OpenFile(const char* path, OpenMode mode) {
  DWORD access = GENERIC_WRITE, share = FILE_SHARE_READ, disposition = OPEN_EXISTING;
  switch (mode) {
    case OpenMode::Read: access = GENERIC_READ, share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    case OpenMode::Update: access = GENERIC_READ | GENERIC_WRITE; break;
    case OpenMode::CreateOrTruncate: disposition = CREATE_ALWAYS; break;
    case OpenMode::CreateNew: disposition = CREATE_NEW; break;
  }
  const KeepLastError kept;
  // A folder does not open this way (no backup semantics): the system says access denied.
  const HANDLE file =
      ::CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  // A pipe, a console or a device such as NUL opens, but is no file to read a source from.
  if (mode == OpenMode::Read && ::GetFileType(file) != FILE_TYPE_DISK) {
    ::CloseHandle(file);
    SetLastError(kErrorAccessDenied);
    return -1;
  }
  kept.Restore();
  return reinterpret_cast<intptr_t>(file);
}

bool system::CloseFile(intptr_t handle) { return ::CloseHandle(Handle(handle)) != 0; }

// A new file takes its access rights from its folder; there are no permission bits to copy.
bool system::CopyPermissions(const char*, intptr_t) { return true; }

bool system::FileSize(intptr_t handle, uint64_t* size) {
  LARGE_INTEGER length{};
  if (!::GetFileSizeEx(Handle(handle), &length)) return false;
  *size = static_cast<uint64_t>(length.QuadPart);
  return true;
}

bool system::ReadSome(intptr_t handle, uint64_t offset, void* data, size_t size, size_t* moved) {
  OVERLAPPED at = At(offset);
  DWORD got = 0;
  if (!::ReadFile(Handle(handle), data, DWORD(size < kMostPerCall ? size : kMostPerCall), &got, &at)) {
    // Reading at or past the end with an offset says so by an error; here it is the end.
    if (::GetLastError() != ERROR_HANDLE_EOF) return false;
    got = 0;
  }
  *moved = got;
  return true;
}

bool system::WriteSome(intptr_t handle, uint64_t offset, const void* data, size_t size, size_t* moved) {
  OVERLAPPED at = At(offset);
  DWORD put = 0;
  if (!::WriteFile(Handle(handle), data, DWORD(size < kMostPerCall ? size : kMostPerCall), &put, &at))
    return false;
  *moved = put;
  return true;
}

bool system::SyncFile(intptr_t handle) { return ::FlushFileBuffers(Handle(handle)) != 0; }

bool system::TruncateFile(intptr_t handle, uint64_t size) {
  LARGE_INTEGER at{};
  at.QuadPart = LONGLONG(size);
  return ::SetFilePointerEx(Handle(handle), at, nullptr, FILE_BEGIN) && ::SetEndOfFile(Handle(handle));
}

bool system::MoveFileReplacing(const char* from, const char* to) {
  // A plain move refuses an existing target; write-through returns only once the move is on
  // the disk.
  return ::MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool system::FileStatus(const char* path, uint64_t* size, std::time_t* lastWrite) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  *size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  // 100-nanosecond steps since 1601, to seconds since 1970.
  constexpr int64_t kStepsPerSecond = 10000000, kStepsTo1970 = 116444736000000000;
  const uint64_t steps =
      static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
  *lastWrite = std::time_t((static_cast<int64_t>(steps) - kStepsTo1970) / kStepsPerSecond);
  return true;
}

OutputTarget system::ExamineOutputTarget(const char* path) {
  const DWORD attributes = ::GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? OutputTarget::Missing
                                                                          : OutputTarget::Other;
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return OutputTarget::Other;
  return attributes & FILE_ATTRIBUTE_READONLY ? OutputTarget::ReadOnly : OutputTarget::File;
}

// The system removes files only: a folder or a device under the name is refused (access
// denied), a link goes and not what it points to.
bool system::DeleteFile(const char* path) { return ::DeleteFileA(path) != 0; }

}  // namespace platform
