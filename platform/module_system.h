// Internal to platform/: loading modules on each system (module_linux.cpp, module_win32.cpp)
// under the checks of module.cpp. Failures set the last error.
#pragma once

#include <string>

namespace platform::system {

// The path is neither null nor empty here; null when it does not load.
void* OpenModule(const char* path, std::string* why);
void CloseModule(void* handle);
void* FindModuleFunction(void* handle, const char* name);

}  // namespace platform::system
