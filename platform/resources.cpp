#include "platform/resources.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/last_error.h"
#include "platform/resources_system.h"

namespace platform {
namespace {

struct ModuleTable {
  std::string module;
  const ResourceEntry* entries;
  size_t count;
};

struct Tables {
  std::mutex lock;
  std::vector<ModuleTable> modules;
};

// Built by the first registration, so it is destroyed only after every module that registered
// has unregistered (destruction runs in the reverse order of construction). A table that is
// never destroyed would be lost each time this library is unloaded.
Tables& AllTables() {
  static Tables tables;
  return tables;
}

using ascii::SameText;

}  // namespace

void RegisterModuleResources(const char* windowsModuleName, const ResourceEntry* entries, size_t count) {
  if (!windowsModuleName || (!entries && count)) return;
  Tables& tables = AllTables();
  std::lock_guard guard(tables.lock);
  tables.modules.push_back({windowsModuleName, entries, count});
}

void UnregisterModuleResources(const char* windowsModuleName, const ResourceEntry* entries) {
  if (!windowsModuleName) return;
  Tables& tables = AllTables();
  std::lock_guard guard(tables.lock);
  std::erase_if(tables.modules, [&](const ModuleTable& t) {
    return t.entries == entries && SameText(t.module, windowsModuleName);
  });
}

std::optional<std::span<const uint8_t>> FindResource(const char* windowsModuleName, const char* type,
                                                     uint32_t id) {
  if (!windowsModuleName || !type) {
    SetLastError(kErrorInvalidParameter);
    return std::nullopt;
  }
  Tables& tables = AllTables();
  std::lock_guard guard(tables.lock);
  // The latest registration of a module name is the one loaded now.
  for (auto table = tables.modules.rbegin(); table != tables.modules.rend(); ++table) {
    if (!SameText(table->module, windowsModuleName)) continue;
    uint32_t error = kErrorResourceTypeNotFound;
    for (size_t i = 0; i < table->count; ++i) {
      const ResourceEntry& entry = table->entries[i];
      if (!SameText(entry.type, type)) continue;
      error = kErrorResourceNameNotFound;
      if (entry.id == id) return std::span<const uint8_t>(entry.data, entry.size);
    }
    SetLastError(error);
    return std::nullopt;
  }
  // A module without a table of ours may still carry resources of the system's own kind.
  return system::FindModuleResource(windowsModuleName, type, id);
}

}  // namespace platform
