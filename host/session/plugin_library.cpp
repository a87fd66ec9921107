#include "host/session/plugin_library.h"

#include <filesystem>

#include "host/session/status_text.h"
#include "platform/last_error.h"

namespace host {

std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, std::string* error) {
  // The system's separators: the Windows loader finds the plug-in's own folder, and with it
  // the encoder library beside it, by the last backslash.
  const std::string systemPath = std::filesystem::path(path).make_preferred().string();
  std::string why;
  auto module = platform::LoadedModule::Load(systemPath.c_str(), &why);
  if (!module) {
    const uint32_t code = platform::GetLastError();
    if (error) {
      *error = path + ": cannot be loaded (" + SystemErrorText(code) + ")";
      // The loader's own words, where they say more; without the path they may start with.
      if (why.rfind(systemPath + ": ", 0) == 0) why.erase(0, systemPath.size() + 2);
      if (why != platform::ErrorMeaning(code)) *error += ": " + why;
    }
    return nullptr;
  }
  std::unique_ptr<PluginLibrary> lib(new PluginLibrary(std::move(*module), path));
  lib->getPrimary_ = reinterpret_cast<bool (*)(quarn::IPluginComponent**)>(
      lib->module_.Function("QUARN_PLUGIN_GetPrimaryAudioObject"));
  lib->readyToFinish_ = reinterpret_cast<int32_t (*)()>(lib->module_.Function("QUARN_PLUGIN_ReadyToFinish"));
  if (!lib->getPrimary_ || !lib->readyToFinish_) {
    if (error) *error = path + ": not a plug-in (its two entry points are missing)";
    return nullptr;
  }
  return lib;
}

bool PluginLibrary::CallGetPrimaryAudioObject(quarn::IPluginComponent** out) const {
  return getPrimary_(out);
}

quarn::IPluginComponent* PluginLibrary::GetPrimaryAudioObject() const {
  quarn::IPluginComponent* out = nullptr;
  return getPrimary_(&out) ? out : nullptr;
}

int32_t PluginLibrary::ReadyToFinish() const { return readyToFinish_(); }

std::string DefaultPluginPath() {
  namespace fs = std::filesystem;
  // aac.so here, aac.dll on Windows.
  const fs::path file = platform::ModuleFileNames("aac.dll").front();
  const auto program = platform::GetProgramFileName();
  if (!program) return file.string();
  const fs::path folder = fs::path(*program).parent_path();
  // In the build tree the plug-in is beside the program; installed, in PREFIX/lib/quarn.
  const fs::path beside = folder / file;
  std::error_code ec;
  if (fs::exists(beside, ec)) return beside.string();
  return (folder / ".." / "lib" / "quarn" / file).string();
}

}  // namespace host
