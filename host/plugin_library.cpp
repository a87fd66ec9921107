/*
 * Loads the plug-in with dlopen, looks up its two entry points once and forwards later calls
 * through the stored pointers. Load returns an object only when both were found, so the forwarding
 * methods call them unchecked. The destructor closes the library, so whatever the plug-in handed
 * out has to be released first.
 */
#include "host/plugin_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace host {

std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, std::string* error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) *error = dlerror();
    return nullptr;
  }
  std::unique_ptr<PluginLibrary> lib(new PluginLibrary);
  // Stored before the symbols are checked, so that the failure return below closes the library
  // through the destructor.
  lib->handle_ = handle;
  lib->path_ = path;
  lib->getPrimary_ = reinterpret_cast<bool (*)(quarn::IPluginComponent**)>(
      dlsym(handle, "QUARN_PLUGIN_GetPrimaryAudioObject"));
  lib->readyToFinish_ = reinterpret_cast<int32_t (*)()>(dlsym(handle, "QUARN_PLUGIN_ReadyToFinish"));
  if (!lib->getPrimary_ || !lib->readyToFinish_) {
    if (error) *error = path + ": not a plug-in (its two entry points are missing)";
    return nullptr;
  }
  return lib;
}

PluginLibrary::~PluginLibrary() {
  if (handle_) dlclose(handle_);
}

bool PluginLibrary::CallGetPrimaryAudioObject(quarn::IPluginComponent** out) const { return getPrimary_(out); }

quarn::IPluginComponent* PluginLibrary::GetPrimaryAudioObject() const {
  quarn::IPluginComponent* out = nullptr;
  return getPrimary_(&out) ? out : nullptr;
}

int32_t PluginLibrary::ReadyToFinish() const { return readyToFinish_(); }

std::string DefaultPluginPath() {
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "aac.so";
  // readlink adds no terminating zero, so the string takes its length from n.
  const std::string path(exe, size_t(n));
  const size_t cut = path.rfind('/');
  const std::string folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut);
  // In the build tree the plug-in is beside the program; installed, in PREFIX/lib/quarn.
  const std::string beside = folder + "/aac.so";
  if (access(beside.c_str(), F_OK) == 0) return beside;
  // A program at /opt/bin/host with no aac.so beside it gets /opt/bin/../lib/quarn/aac.so.
  return folder + "/../lib/quarn/aac.so";
}

}  // namespace host
