#include "platform/module.h"

#include <cstring>

#include "platform/last_error.h"
#include "platform/module_system.h"
#include "platform/win32.h"

namespace platform {
namespace {

// The full path of a loaded module (null: the program).
std::optional<std::string> ModulePath(HMODULE module) {
  const KeepLastError kept;
  std::string path(MAX_PATH, '\0');
  while (true) {
    const DWORD length = ::GetModuleFileNameA(module, path.data(), DWORD(path.size()));
    if (length == 0) return std::nullopt;
    if (length < path.size()) {  // a name that filled the buffer may have been cut
      path.resize(length);
      kept.Restore();
      return path;
    }
    if (path.size() >= 32768) {
      SetLastError(kErrorFilenameTooLong);
      return std::nullopt;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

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
  return ModulePath(module);
}

std::optional<std::string> GetProgramFileName() { return ModulePath(nullptr); }

void* system::OpenModule(const char* path, std::string* why) {
  // A module loaded by path finds the modules it needs in its own folder first; a bare name
  // is searched as the system searches (the flag is undefined for one).
  const DWORD flags = std::strpbrk(path, "\\/") ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
  const HMODULE module = ::LoadLibraryExA(path, nullptr, flags);
  if (!module && why) *why = ErrorMeaning(GetLastError());
  return reinterpret_cast<void*>(module);
}

void system::CloseModule(void* handle) { ::FreeLibrary(reinterpret_cast<HMODULE>(handle)); }

void* system::FindModuleFunction(void* handle, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(reinterpret_cast<HMODULE>(handle), name));
}

}  // namespace platform
