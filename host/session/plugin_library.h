// Loads a plug-in library the way a host does: the module by path, its two exported functions,
// and from then on only the binary interfaces.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "contract/interfaces.h"
#include "platform/module.h"

namespace host {

class PluginLibrary {
 public:
  /// Loads the library at `path`; null with a message in `error` when it cannot be used.
  static std::unique_ptr<PluginLibrary> Load(const std::string& path, std::string* error);

  /// QUARN_PLUGIN_GetPrimaryAudioObject: the enumerator with one reference, or null.
  quarn::IPluginComponent* GetPrimaryAudioObject() const;
  bool CallGetPrimaryAudioObject(quarn::IPluginComponent** out) const;
  /// QUARN_PLUGIN_ReadyToFinish.
  int32_t ReadyToFinish() const;

  const std::string& Path() const { return path_; }

 private:
  PluginLibrary(platform::LoadedModule module, std::string path)
      : module_(std::move(module)), path_(std::move(path)) {}
  platform::LoadedModule module_;
  bool (*getPrimary_)(quarn::IPluginComponent**) = nullptr;
  int32_t (*readyToFinish_)() = nullptr;
  std::string path_;
};

/// The plug-in beside the running program (build/aac.so beside build/quarn-host), else where
/// the install puts it (PREFIX/lib/quarn/aac.so for PREFIX/bin/quarn-host).
std::string DefaultPluginPath();

}  // namespace host
