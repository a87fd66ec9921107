// A module's resources (dialog templates, bitmaps, text tables), found by type and numeric id.
// A module registers its table while it loads and unregisters it while it unloads; the build
// generates both calls (cmake/EmbedResources.cmake). The tables serve both systems alike: the
// types are this project's own formats (dialog templates as text, bitmap files), which the
// Windows resource compiler would take for its own DIALOG and BITMAP kinds. On Windows a
// loaded module without a table is asked for the system's resources (FindResourceA).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/api.h"

namespace platform {

struct ResourceEntry {
  const char* type;  // "DIALOG", "BITMAP", "NLSData", ...
  uint32_t id;
  const uint8_t* data;
  size_t size;
};

// The entries stay the caller's and must live until unregistered. Module names are the Windows
// names ("aac.dll") and, like types, compare without regard to ASCII case.
QUARN_PLATFORM_API void RegisterModuleResources(const char* windowsModuleName, const ResourceEntry* entries,
                                                size_t count);
QUARN_PLATFORM_API void UnregisterModuleResources(const char* windowsModuleName,
                                                  const ResourceEntry* entries);

// The resource's bytes, valid while the module stays loaded. Absent with kErrorModNotFound
// (no such module), kErrorResourceTypeNotFound or kErrorResourceNameNotFound.
QUARN_PLATFORM_API std::optional<std::span<const uint8_t>> FindResource(const char* windowsModuleName,
                                                                        const char* type, uint32_t id);

}  // namespace platform
