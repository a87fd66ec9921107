// Internal to platform/: resources of the system's own kind (resources_linux.cpp,
// resources_win32.cpp), for modules that registered no table of embedded resources.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace platform::system {

// The arguments are not null here. Failures set the last error as FindResource says.
std::optional<std::span<const uint8_t>> FindModuleResource(const char* windowsModuleName, const char* type,
                                                           uint32_t id);

}  // namespace platform::system
