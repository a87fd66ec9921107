#include "settings/settings_registry.h"

#include <new>
#include <string>
#include <vector>

#include "platform/last_error.h"
#include "platform/registry.h"
#include "contract/guarded.h"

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
                      const char* valueName, int32_t* field) {
  // A registry failure like any other, out of memory too: Init and Exit report none.
  return Guarded(nullptr, false, [&] {
    if (!part1 || !part2 || !part3 || !valueName || !field) return false;
    KeyCloser key;
    if (platform::RegOpenKey(platform::Hive::CurrentUser, KeyPath(part1, part2, part3, part4).c_str(),
                             platform::KEY_READ, &key.key) != platform::kErrorSuccess)
      return false;
    uint8_t data[4] = {};
    uint32_t size = sizeof data;
    if (platform::RegQueryValue(key.key, valueName, nullptr, data, &size) != platform::kErrorSuccess)
      return false;
    uint32_t value = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                     static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    *field = static_cast<int32_t>(value);
    return true;
  });
}

namespace {

// A REG_DWORD value and the four little-endian bytes it is stored as.
struct DwordWrite {
  const char* valueName;
  uint8_t bytes[4];
};

// Writes the values to the key as one batch, creating the key and its parents when needed.
bool WriteDwords(const std::string& path, const std::vector<DwordWrite>& values) {
  KeyCloser key;
  if (platform::RegOpenKey(platform::Hive::CurrentUser, path.c_str(), platform::KEY_WRITE, &key.key) !=
          platform::kErrorSuccess &&
      platform::RegCreateKey(platform::Hive::CurrentUser, path.c_str(), &key.key) != platform::kErrorSuccess)
    return false;
  std::vector<platform::RegValueWrite> batch;
  for (const DwordWrite& v : values) batch.push_back({v.valueName, platform::REG_DWORD, v.bytes, 4});
  return platform::RegSetValues(key.key, batch.data(), static_cast<uint32_t>(batch.size())) ==
         platform::kErrorSuccess;
}

DwordWrite Dword(const char* valueName, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  return {valueName,
          {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
           static_cast<uint8_t>(v >> 24)}};
}

}  // namespace

bool WriteSettingDword(const char* part1, const char* part2, const char* part3, const char* part4,
                       const char* valueName, int32_t value) {
  return Guarded(nullptr, false, [&] {
    if (!part1 || !part2 || !part3 || !valueName) return false;
    return WriteDwords(KeyPath(part1, part2, part3, part4), {Dword(valueName, value)});
  });
}

void LoadDefaultSettings(IHostProductInfo& host, IPluginComponent& component, EncoderSettings& settings) {
  for (const PersistedField& f : kPersistedFields) {
    const PathTexts p = FetchPathTexts(host, component);
    ReadSettingDword(p.part1, p.part2, p.part3, "", f.valueName, &(settings.*f.field));
  }
}

void SaveDefaultSettings(IHostProductInfo& host, IPluginComponent& component,
                         const EncoderSettings& settings) {
  // Out of memory saves nothing; Exit reports no failure.
  GuardedRun([&] {
    // The values of one key go as one batch, so that saves running at once leave one whole set.
    // The path texts are still fetched for every value; a host that answers differently on the
    // way splits the batch where the key changes.
    std::string path;
    std::vector<DwordWrite> batch;
    for (const PersistedField& f : kPersistedFields) {
      const PathTexts p = FetchPathTexts(host, component);
      if (!p.part1 || !p.part2 || !p.part3) continue;
      std::string key = KeyPath(p.part1, p.part2, p.part3, "");
      if (key != path && !batch.empty()) {
        WriteDwords(path, batch);
        batch.clear();
      }
      path = std::move(key);
      batch.push_back(Dword(f.valueName, settings.*f.field));
    }
    if (!batch.empty()) WriteDwords(path, batch);
  });
}

}  // namespace quarn
