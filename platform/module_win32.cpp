#include "platform/module.h"

#include <cstring>

#include "platform/last_error.h"
#include "platform/win32.h"

namespace platform {

std::vector<std::string> ModuleFileNames(const char* windowsName) {
  if (!windowsName || !*windowsName || std::strpbrk(windowsName, "\\/")) return {};
  return {windowsName};  // here a module's name is its file name
}

std::optional<std::string> GetModuleFileName(const char* windowsName) {
  if (ModuleFileNames(windowsName).empty()) {
    SetLastError(kErrorInvalidParameter);
    return std::nullopt;
  }
  // By name, as the loader knows it (any case); no reference is taken on the module.
  const HMODULE module = ::GetModuleHandleA(windowsName);
  if (!module) return std::nullopt;
  const DWORD saved = ::GetLastError();
  std::string path(MAX_PATH, '\0');
  while (true) {
    const DWORD length = ::GetModuleFileNameA(module, path.data(), DWORD(path.size()));
    if (length == 0) return std::nullopt;
    if (length < path.size()) {  // a name that filled the buffer may have been cut
      path.resize(length);
      ::SetLastError(saved);
      return path;
    }
    if (path.size() >= 32768) {
      SetLastError(kErrorFilenameTooLong);
      return std::nullopt;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace platform
