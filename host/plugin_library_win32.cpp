// Loading the plug-in on Windows: LoadLibraryEx with the plug-in's own folder searched first,
// so that aac.dll finds the aacenc32.dll beside it, as it would in a host's plug-in folder.
#include <windows.h>

#include <algorithm>

#include "host/plugin_library.h"

namespace host {

std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, std::string* error) {
  // The loader finds the plug-in's folder by the last backslash.
  std::string systemPath = path;
  std::replace(systemPath.begin(), systemPath.end(), '/', '\\');
  HMODULE module = LoadLibraryExA(systemPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    if (error) *error = path + ": cannot be loaded (system error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  std::unique_ptr<PluginLibrary> lib(new PluginLibrary);
  lib->handle_ = module;
  lib->path_ = path;
  lib->getPrimary_ = reinterpret_cast<bool (*)(quarn::IPluginComponent**)>(
      reinterpret_cast<void*>(GetProcAddress(module, "QUARN_PLUGIN_GetPrimaryAudioObject")));
  lib->readyToFinish_ = reinterpret_cast<int32_t (*)()>(
      reinterpret_cast<void*>(GetProcAddress(module, "QUARN_PLUGIN_ReadyToFinish")));
  if (!lib->getPrimary_ || !lib->readyToFinish_) {
    if (error) *error = path + ": not a plug-in (its two entry points are missing)";
    return nullptr;
  }
  return lib;
}

PluginLibrary::~PluginLibrary() {
  if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

bool PluginLibrary::CallGetPrimaryAudioObject(quarn::IPluginComponent** out) const { return getPrimary_(out); }

quarn::IPluginComponent* PluginLibrary::GetPrimaryAudioObject() const {
  quarn::IPluginComponent* out = nullptr;
  return getPrimary_(&out) ? out : nullptr;
}

int32_t PluginLibrary::ReadyToFinish() const { return readyToFinish_(); }

// The plug-in beside the program.
std::string DefaultPluginPath() {
  char exe[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "aac.dll";
  const std::string path(exe, n);
  const size_t cut = path.find_last_of("\\/");
  return (cut == std::string::npos ? std::string(".") : path.substr(0, cut)) + "\\aac.dll";
}

}  // namespace host
