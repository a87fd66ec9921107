#include "host/version.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/version_info.h"

namespace host {
namespace {

std::string Text(const std::optional<platform::FileVersion>& v) {
  if (!v) return "(no version)";
  char text[48];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", v->major, v->minor, v->build, v->revision);
  return text;
}

// The version of a loaded module by its Windows name, as the plug-in itself reads it.
std::optional<platform::FileVersion> LoadedModuleVersion(const char* name) {
  uint32_t handle = 0;
  const uint32_t size = platform::GetFileVersionInfoSize(name, &handle);
  if (size == 0) return std::nullopt;
  std::vector<uint8_t> block(size);
  void* fixed = nullptr;
  uint32_t length = 0;
  if (!platform::GetFileVersionInfo(name, handle, size, block.data()) ||
      !platform::VerQueryValue(block.data(), "\\", &fixed, &length) ||
      length < sizeof(platform::FixedFileInfo))
    return std::nullopt;
  const auto* info = static_cast<const platform::FixedFileInfo*>(fixed);
  return platform::FileVersion{
      static_cast<uint16_t>(info->fileVersionMS >> 16), static_cast<uint16_t>(info->fileVersionMS),
      static_cast<uint16_t>(info->fileVersionLS >> 16), static_cast<uint16_t>(info->fileVersionLS)};
}

}  // namespace

int PrintVersions(HostContext& context) {
  std::printf("quarn-host %s\n", QUARN_HOST_VERSION);
  Session* s = context.OpenSession();
  if (!s) return 1;
  const std::string& plugin = s->Library().Path();
  std::printf("plug-in %s (%s)\n", Text(platform::GetFileVersion(plugin.c_str())).c_str(), plugin.c_str());
  std::printf("encoder library %s (aacenc32)\n", Text(LoadedModuleVersion("aacenc32.dll")).c_str());
  return 0;
}

}  // namespace host
