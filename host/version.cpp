/*
 * Prints the host's version before opening the session, so that it appears even when the plug-in
 * cannot be loaded. The encoder library is looked up as a loaded module, which is why it comes
 * after OpenSession.
 */
#include "host/version.h"

#include <cstdio>
#include <optional>
#include <string>

#include "platform/module.h"
#include "platform/version_info.h"

namespace host {
namespace {

std::string Text(const std::optional<platform::FileVersion>& v) {
  if (!v) return "(no version)";
  char text[48];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", v->major, v->minor, v->build, v->revision);
  return text;
}

// The version of a loaded module by its Windows name ("aacenc32.dll"), read from its file.
std::optional<platform::FileVersion> LoadedModuleVersion(const char* name) {
  const auto path = platform::GetModuleFileName(name);
  if (!path) return std::nullopt;
  return platform::GetFileVersion(path->c_str());
}

}  // namespace

int PrintVersions(HostContext& context) {
  std::printf("quarn-host %s\n", QUARN_HOST_VERSION);
  Session* s = context.OpenSession();
  if (!s) return 1;
  const std::string& plugin = s->Library().Path();
  std::printf("plug-in %s (%s)\n", Text(platform::GetFileVersion(plugin.c_str())).c_str(), plugin.c_str());
  // If the module is not found, this prints "(no version)" and the result is still 0.
  std::printf("encoder library %s (aacenc32)\n", Text(LoadedModuleVersion("aacenc32.dll")).c_str());
  return 0;
}

}  // namespace host
