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

// The full path of the running program.
QUARN_PLATFORM_API std::optional<std::string> GetProgramFileName();

// A module this process loaded by path (dlopen, LoadLibraryA), unloaded when the last copy of
// it goes out of scope: the host's way into a plug-in.
class QUARN_PLATFORM_API LoadedModule {
 public:
  // Absent when the file does not load: kErrorModNotFound when it is missing, the loader's
  // code otherwise; *why, when given, receives the loader's own words.
  static std::optional<LoadedModule> Load(const char* path, std::string* why = nullptr);

  LoadedModule(LoadedModule&& other) noexcept;
  LoadedModule& operator=(LoadedModule&& other) noexcept;
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;
  ~LoadedModule();

  // The address of an exported function by its plain name; null (kErrorProcNotFound) when the
  // module exports none.
  void* Function(const char* name) const;

 private:
  explicit LoadedModule(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

}  // namespace platform
