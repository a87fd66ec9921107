#include "settings/settings_registry.h"

#include <new>
#include <string>

#include "platform/last_error.h"
#include "platform/registry.h"

namespace quarn {
namespace {

std::string KeyPath(const char* part1, const char* part2, const char* part3, const char* part4) {
  std::string path = "Software\\";
  for (const char* part : {part1, part2, part3}) {
    path += part;
    path += '\\';
  }
  return path + (part4 ? part4 : "");
}

// The closing handle of an open key.
struct KeyCloser {
  platform::RegKey key = nullptr;
  ~KeyCloser() {
    if (key) platform::RegCloseKey(key);
  }
};

struct PathTexts {
  const char* part1;
  const char* part2;
  const char* part3;
};

// Fetched afresh for every value, in the order component name, host slot 6, host slot 4.
PathTexts FetchPathTexts(IHostProductInfo& host, IPluginComponent& component) {
  PathTexts texts{};
  texts.part3 = component.GetName();
  texts.part2 = host.GetRegistryProduct();
  texts.part1 = host.GetRegistryVendor();
  return texts;
}

}  // namespace

bool ReadSettingDword(const char* part1, const char* part2, const char* part3, const char* part4,
                      const char* valueName, int32_t* field) try {
  if (!part1 || !part2 || !part3 || !valueName || !field) return false;
  KeyCloser key;
  if (platform::RegOpenKey(platform::Hive::CurrentUser, KeyPath(part1, part2, part3, part4).c_str(),
                           platform::KEY_READ, &key.key) != platform::kErrorSuccess)
    return false;
  uint8_t data[4] = {};
  uint32_t size = sizeof data;
  if (platform::RegQueryValue(key.key, valueName, nullptr, data, &size) != platform::kErrorSuccess) return false;
  uint32_t value = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
  *field = static_cast<int32_t>(value);
  return true;
} catch (const std::bad_alloc&) {
  return false;  // a registry failure like any other: Init and Exit report none
}

bool WriteSettingDword(const char* part1, const char* part2, const char* part3, const char* part4,
                       const char* valueName, int32_t value) try {
  if (!part1 || !part2 || !part3 || !valueName) return false;
  const std::string path = KeyPath(part1, part2, part3, part4);
  KeyCloser key;
  if (platform::RegOpenKey(platform::Hive::CurrentUser, path.c_str(), platform::KEY_WRITE, &key.key) !=
          platform::kErrorSuccess &&
      platform::RegCreateKey(platform::Hive::CurrentUser, path.c_str(), &key.key) != platform::kErrorSuccess)
    return false;
  return platform::RegSetValueDword(key.key, valueName, static_cast<uint32_t>(value)) == platform::kErrorSuccess;
} catch (const std::bad_alloc&) {
  return false;
}

void LoadDefaultSettings(IHostProductInfo& host, IPluginComponent& component, EncoderSettings& settings) {
  for (const PersistedField& f : kPersistedFields) {
    const PathTexts p = FetchPathTexts(host, component);
    ReadSettingDword(p.part1, p.part2, p.part3, "", f.valueName, &(settings.*f.field));
  }
}

void SaveDefaultSettings(IHostProductInfo& host, IPluginComponent& component, const EncoderSettings& settings) {
  for (const PersistedField& f : kPersistedFields) {
    const PathTexts p = FetchPathTexts(host, component);
    WriteSettingDword(p.part1, p.part2, p.part3, "", f.valueName, settings.*f.field);
  }
}

}  // namespace quarn
