// Loaded modules, named the way the host and the plug-in name them on Windows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/api.h"

namespace platform {

// The file names a Windows module name stands for on this system. On Windows the name itself;
// on Linux "x.dll" (".dll" in any case) is "x.so" or "libx.so", and a name without ".dll"
// stands for itself. A name with a path in it stands for nothing.
QUARN_PLATFORM_API std::vector<std::string> ModuleFileNames(const char* windowsName);

// The full path of the loaded module with that Windows name (on Linux "aac.dll" is the loaded
// aac.so, "aacenc32.dll" the loaded libaacenc32.so, and file names are matched exactly; on
// Windows the loader's own lookup, in any case). Absent, with kErrorModNotFound, when no such
// module is loaded.
QUARN_PLATFORM_API std::optional<std::string> GetModuleFileName(const char* windowsName);

}  // namespace platform
