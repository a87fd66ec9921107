// Internal to the Windows implementations: the system's headers, with the macros that would
// rename this layer's own functions (DeleteFile, RegOpenKey, FindResource, ...) taken back.
// Include it after the platform headers: winnt.h defines REG_SZ, KEY_READ and the like as
// macros, which would otherwise rewrite the declarations of platform/registry.h.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef DeleteFile
#undef FindResource
#undef GetEnvironmentVariable
#undef GetFileVersionInfo
#undef GetFileVersionInfoSize
#undef GetModuleFileName
#undef InterlockedDecrement
#undef InterlockedIncrement
#undef RegCreateKey
#undef RegOpenKey
#undef RegQueryValue
#undef RegSetValue
#undef SetEnvironmentVariable
#undef VerQueryValue

namespace platform {

// A successful system call may leave a note in the last-error value (CREATE_ALWAYS on an
// existing file says ERROR_ALREADY_EXISTS, a probe of a buffer's size says it was too small);
// this layer changes the value only when it fails, so it puts back what was there before.
class KeepLastError {
 public:
  KeepLastError() : saved_(::GetLastError()) {}
  void Restore() const { ::SetLastError(saved_); }

 private:
  DWORD saved_;
};

}  // namespace platform
