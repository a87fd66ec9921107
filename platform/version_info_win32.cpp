#include <cstring>
#include <vector>

#include "platform/last_error.h"
#include "platform/version_info.h"
#include "platform/win32.h"

// The system's version resources: a module carries a VERSIONINFO resource
// (cmake/FileVersion.cmake compiles one from the build's version figures) and the system's
// version library reads it, from a loaded module's name or from a path.
namespace platform {

static_assert(sizeof(FixedFileInfo) == sizeof(VS_FIXEDFILEINFO));

std::optional<FileVersion> GetFileVersion(const char* filePath) {
  if (!filePath || !*filePath) {
    SetLastError(kErrorInvalidParameter);
    return std::nullopt;
  }
  const uint32_t size = GetFileVersionInfoSize(filePath, nullptr);
  if (size == 0) return std::nullopt;
  std::vector<uint8_t> block(size);
  void* fixed = nullptr;
  uint32_t length = 0;
  if (!GetFileVersionInfo(filePath, 0, size, block.data()) ||
      !VerQueryValue(block.data(), "\\", &fixed, &length))
    return std::nullopt;
  if (length < sizeof(FixedFileInfo)) {
    SetLastError(kErrorInvalidData);
    return std::nullopt;
  }
  FixedFileInfo info{};
  std::memcpy(&info, fixed, sizeof info);
  return FileVersion{
      static_cast<uint16_t>(info.fileVersionMS >> 16), static_cast<uint16_t>(info.fileVersionMS),
      static_cast<uint16_t>(info.fileVersionLS >> 16), static_cast<uint16_t>(info.fileVersionLS)};
}

uint32_t GetFileVersionInfoSize(const char* fileName, uint32_t* handle) {
  if (handle) *handle = 0;
  if (!fileName || !*fileName) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  DWORD ignored = 0;
  return ::GetFileVersionInfoSizeA(fileName, &ignored);
}

bool GetFileVersionInfo(const char* fileName, uint32_t, uint32_t size, void* data) {
  if (!fileName || !*fileName || !data) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  return ::GetFileVersionInfoA(fileName, 0, size, data) != 0;
}

bool VerQueryValue(const void* block, const char* subBlock, void** buffer, uint32_t* length) {
  if (length) *length = 0;
  if (!block || !subBlock || !buffer || !length) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  UINT found = 0;
  if (!::VerQueryValueA(block, subBlock, buffer, &found)) {
    // The system does not always say why; a value that is not there is what it means.
    if (::GetLastError() == ERROR_SUCCESS) SetLastError(kErrorResourceTypeNotFound);
    return false;
  }
  *length = found;
  return true;
}

}  // namespace platform
