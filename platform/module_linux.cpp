/*
 * Translates Windows module names to Linux file names, and finds, loads and searches modules
 * through the dynamic loader. A lookup by module name builds the candidate file names, then walks
 * the objects already loaded with a callback that compares only the last path component; it loads
 * nothing. Failed lookups and loads set the last error in Windows codes.
 */
#include "platform/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/ascii_text.h"
#include "platform/last_error.h"
#include "platform/module_system.h"

namespace platform {
namespace {

// The name must be longer than the suffix, so ".dll" alone is left unchanged.
bool EndsWithDll(std::string_view name) {
  return name.size() > 4 && ascii::SameText(name.substr(name.size() - 4), ".dll");
}

struct Search {
  std::vector<std::string> names;
  std::string found;
};

// Called once per loaded object until it returns nonzero. The loader's order decides, not the
// order of the names: libaac.so wins over aac.so when it is visited first.
int Visit(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  if (!info->dlpi_name || !*info->dlpi_name) return 0;  // the main program
  const std::string_view path = info->dlpi_name;
  const size_t slash = path.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const std::string& name : search->names) {
    if (file == name) {
      search->found = std::string(path);
      return 1;
    }
  }
  return 0;
}

}  // namespace

std::vector<std::string> ModuleFileNames(const char* windowsName) {
  if (!windowsName || !*windowsName) return {};
  const std::string_view name = windowsName;
  if (name.find('/') != std::string_view::npos) return {};
  if (!EndsWithDll(name)) return {std::string(name)};
  const std::string stem(name.substr(0, name.size() - 4));
  return {stem + ".so", "lib" + stem + ".so"};
}

std::optional<std::string> GetModuleFileName(const char* windowsName) {
  Search search{ModuleFileNames(windowsName), {}};
  if (search.names.empty()) {
    SetLastError(kErrorInvalidParameter);
    return std::nullopt;
  }
  dl_iterate_phdr(Visit, &search);
  if (search.found.empty()) {
    SetLastError(kErrorModNotFound);
    return std::nullopt;
  }
  // A module loaded by a relative path is reported relative; make it whole as Windows does.
  std::error_code error;
  // Only the text is tidied and links are not resolved: with /opt as the current folder,
  // "./x/../aac.so" becomes "/opt/aac.so".
  std::filesystem::path full = std::filesystem::absolute(search.found, error);
  if (error) return search.found;
  return full.lexically_normal().string();
}

std::optional<std::string> GetProgramFileName() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    SetLastErrorFromErrno(error.value());
    return std::nullopt;
  }
  return program.string();
}

void* system::OpenModule(const char* path, std::string* why) {
  // Its symbols stay its own, as a Windows module's do.
  void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror clears the message as it returns it, so it is read just once.
    const char* said = ::dlerror();
    if (why) *why = said ? said : "cannot load";
    // A file that exists but does not load gives kErrorBadExeFormat, even when a module it needs
    // is the one missing.
    SetLastError(::access(path, F_OK) == 0 ? kErrorBadExeFormat : kErrorModNotFound);
  }
  return handle;
}

void system::CloseModule(void* handle) { ::dlclose(handle); }

void* system::FindModuleFunction(void* handle, const char* name) {
  void* function = ::dlsym(handle, name);
  // A symbol whose address is null counts as missing too.
  if (!function) SetLastError(kErrorProcNotFound);
  return function;
}

}  // namespace platform
