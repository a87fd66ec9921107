#include "platform/last_error.h"
#include "platform/resources_system.h"

namespace platform {

// Shared libraries here carry no resources besides the embedded tables.
std::optional<std::span<const uint8_t>> system::FindModuleResource(const char*, const char*, uint32_t) {
  SetLastError(kErrorModNotFound);
  return std::nullopt;
}

}  // namespace platform
