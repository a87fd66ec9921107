#include <string>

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

constexpr wchar_t kLongForm[] = L"\\\\?\\";      // \\?\C:\...
constexpr wchar_t kLongUnc[] = L"\\\\?\\UNC\\";  // \\?\UNC\server\share\...

// The path for the system's wide calls: the code page's text as UTF-16 (never read as
// another code page), in the long form when the plain one would pass MAX_PATH, which the long
// form does not know. Below that the plain form is kept, as the system resolves it.
std::wstring WidePath(std::string_view text) {
  std::wstring wide;
  if (!text.empty()) {
    const int size = ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    wide.resize(size_t(size > 0 ? size : 0));
    if (size > 0) ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), wide.data(), size);
  }
  // Folders take 12 characters less (room for a name of 8.3).
  if (wide.size() < MAX_PATH - 12 || wide.rfind(kLongForm, 0) == 0) return wide;
  const KeepLastError kept;
  const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  full.resize(::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr));
  kept.Restore();
  if (full.rfind(L"\\\\", 0) == 0) return kLongUnc + full.substr(2);
  if (full.size() >= 2 && full[1] == L':') return kLongForm + full;
  return wide;
}

}  // namespace

const size_t kPathNameLimit = 255;
const size_t kPathLimit = 32767 - 1 - (sizeof kLongUnc / sizeof(wchar_t) - 1);  // in the long form

std::filesystem::path FileSystemPath(std::string_view text) { return std::filesystem::path(WidePath(text)); }

std::optional<std::vector<std::string>> FolderEntries(const char* folder) {
  if (!folder || !*folder) {
    SetLastError(kErrorInvalidParameter);
    return std::nullopt;
  }
  std::string pattern = folder;
  if (pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  WIN32_FIND_DATAW found{};
  const HANDLE find = ::FindFirstFileExW(WidePath(pattern + "*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  std::vector<std::string> names;
  if (find == INVALID_HANDLE_VALUE) {
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return names;  // nothing, not even "."
    return std::nullopt;
  }
  do {
    std::string name = PathText(std::filesystem::path(found.cFileName));
    if (name != "." && name != "..") names.push_back(std::move(name));
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return names;
}

bool RemoveFolder(const char* folder) {
  if (!folder || !*folder) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  return ::RemoveDirectoryW(WidePath(folder).c_str()) != 0;
}

std::string PathText(const std::filesystem::path& path) {
  std::wstring wide = path.native();
  if (wide.rfind(kLongUnc, 0) == 0) wide = L"\\\\" + wide.substr(sizeof kLongUnc / sizeof(wchar_t) - 1);
  else if (wide.rfind(kLongForm, 0) == 0) wide.erase(0, sizeof kLongForm / sizeof(wchar_t) - 1);
  if (wide.empty()) return {};
  // A character the code page lacks becomes '?', as the system's own ANSI calls give it.
  const int size = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), nullptr,
                                         0, nullptr, nullptr);
  std::string text(size_t(size > 0 ? size : 0), '\0');
  if (size > 0)
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), text.data(), size,
                          nullptr, nullptr);
  return text;
}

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
  const HANDLE file = ::CreateFileW(WidePath(path).c_str(), access, share, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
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
  return ::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool system::FileStatus(const char* path, uint64_t* size, std::time_t* lastWrite) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) return false;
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
  const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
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
bool system::DeleteFile(const char* path) { return ::DeleteFileW(WidePath(path).c_str()) != 0; }

intptr_t system::LockOutput(const char* name) {
  // Opened without sharing: nobody else opens it while it is held, and the system removes it
  // when the handle goes, also when the process is killed.
  for (int attempt = 0;; ++attempt) {
    const HANDLE file =
        ::CreateFileW(WidePath(name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      SetLastError(kErrorSuccess);
      return reinterpret_cast<intptr_t>(file);
    }
    // A lock file that its holder just let go is refused until the system has removed it.
    if (::GetLastError() != ERROR_ACCESS_DENIED || attempt == 4) return -1;
    ::Sleep(10);
  }
}

void system::UnlockOutput(intptr_t handle, const char*) { ::CloseHandle(Handle(handle)); }

}  // namespace platform
