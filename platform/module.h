// Loaded modules, named the way the host and the plug-in name them on Windows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/api.h"

namespace platform {

// The file names a Windows module name stands for here: "x.dll" (".dll" in any case) is
// "x.so" or "libx.so"; a name without ".dll" stands for itself.
QUARN_PLATFORM_API std::vector<std::string> ModuleFileNames(const char* windowsName);

// The full path of the loaded module with that Windows name ("aac.dll" is the loaded aac.so,
// "aacenc32.dll" the loaded libaacenc32.so); file names are matched exactly. Absent, with
// kErrorModNotFound, when no such module is loaded.
QUARN_PLATFORM_API std::optional<std::string> GetModuleFileName(const char* windowsName);

}  // namespace platform
