/*
 * Looks up two folders independently, one from a registry value and one from the path of a loaded
 * module, and reports a failed lookup through an empty result.
 */
#include "contract/library_folders.h"

#include <cstring>

#include "platform/environment.h"
#include "platform/module.h"
#include "platform/registry.h"

namespace quarn {
namespace {
constexpr uint32_t kValueLimit = 4096;
}  // namespace

std::optional<std::string> SharedLibraryFolder() {
  platform::RegKey key{};
  if (platform::RegOpenKey(platform::Hive::LocalMachine, "SOFTWARE\\Vantor\\Shared", platform::KEY_READ,
                           &key) != 0)
    return std::nullopt;
  char data[kValueLimit] = {};
  uint32_t type = 0, size = kValueLimit;
  const uint32_t result = platform::RegQueryValue(key, "Lib", &type, reinterpret_cast<uint8_t*>(data), &size);
  platform::RegCloseKey(key);
  if (result != 0) return std::nullopt;
  // The length ends at the first null or at the size the query returned, so a value stored without
  // a terminator is not read past its end.
  return std::string(data, strnlen(data, size));
}

std::string PluginFolder() {
  std::string module = platform::GetModuleFileName("aac.dll").value_or("");
  const size_t cut = module.rfind(platform::kPathSeparator);
  return cut == std::string::npos ? std::string() : module.substr(0, cut);
}

}  // namespace quarn
