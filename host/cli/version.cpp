/*
 * Prints the host's own version first, then opens a session to learn the plug-in's path, which
 * also tells where to look for the encoder library. A version that cannot be read is printed as
 * text and leaves the exit status alone.
 */
#include "host/cli/version.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/module.h"
#include "platform/version_info.h"

namespace host {
namespace {

std::string Text(const std::optional<platform::FileVersion>& v) {
  if (!v) return "(no version)";
  // Four numbers of up to ten digits, three dots and the terminator take 44 bytes.
  char text[48];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", v->major, v->minor, v->build, v->revision);
  return text;
}

// The encoder library the plug-in binds when an export starts: the one loaded, else the file
// beside the plug-in.
std::optional<platform::FileVersion> EncoderLibraryVersion(const std::string& plugin) {
  // A loaded module settles the answer even when its version cannot be read; the folder is not
  // searched then.
  if (const auto path = platform::GetModuleFileName("aacenc32.dll"))
    return platform::GetFileVersion(path->c_str());
  const std::filesystem::path folder = std::filesystem::path(plugin).parent_path();
  for (const std::string& name : platform::ModuleFileNames("aacenc32.dll"))
    if (auto version = platform::GetFileVersion((folder / name).string().c_str())) return version;
  return std::nullopt;
}

}  // namespace

int PrintVersions(HostContext& context) {
  std::printf("quarn-host %s\n", QUARN_HOST_VERSION);
  Session* s = context.OpenSession();
  if (!s) return 1;
  const std::string& plugin = s->Library().Path();
  std::printf("plug-in %s (%s)\n", Text(platform::GetFileVersion(plugin.c_str())).c_str(), plugin.c_str());
  std::printf("encoder library %s (aacenc32)\n", Text(EncoderLibraryVersion(plugin)).c_str());
  return 0;
}

}  // namespace host
