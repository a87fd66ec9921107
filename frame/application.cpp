#include "frame/application.h"

#include <cstring>
#include <new>

#include "platform/environment.h"
#include "platform/module.h"
#include "platform/registry.h"

namespace quarn {
namespace {
constexpr uint32_t kValueLimit = 4096;
constexpr size_t kEnvironmentLimit = 32767;
}  // namespace

std::string SearchPathFolder() {
  platform::RegKey key{};
  if (platform::RegOpenKey(platform::Hive::LocalMachine, "SOFTWARE\\Vantor\\Shared", platform::KEY_READ, &key) == 0) {
    char data[kValueLimit] = {};
    uint32_t type = 0, size = kValueLimit;
    const uint32_t result = platform::RegQueryValue(key, "Lib", &type, reinterpret_cast<uint8_t*>(data), &size);
    platform::RegCloseKey(key);
    if (result == 0) return std::string(data, strnlen(data, size));
  }
  std::string module = platform::GetModuleFileName("aac.dll").value_or("");
  const size_t cut = module.rfind(platform::kPathSeparator);
  return cut == std::string::npos ? std::string() : module.substr(0, cut);
}

void AppendToSearchPath(const std::string& folder) {
  // An empty entry would put the current directory on the host's search path.
  if (folder.empty()) return;
  const auto old = platform::GetEnvironmentVariable("PATH");
  // Without a PATH (or with an empty one), the folder alone: a leading separator would make
  // an empty entry too.
  const std::string path = old && !old->empty() ? *old + platform::kPathListSeparator + folder : folder;
  // Past the limit nothing is appended: cutting would drop the host's own entries or leave
  // a piece of the folder that names some other folder.
  if (path.size() > kEnvironmentLimit) return;
  platform::SetEnvironmentVariable("PATH", path.c_str());
}

PluginApplication::PluginApplication() {
  // Runs while the host loads the library: an exception here would end the host's process.
  try {
    AppendToSearchPath(SearchPathFolder());
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace quarn
