#include "platform/registry.h"

#include <cstring>

#include "platform/last_error.h"

// The typed setters, the same on every system: they only shape the bytes for RegSetValue.
namespace platform {

uint32_t RegSetValueDword(RegKey key, const char* name, uint32_t number) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                            static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
  return RegSetValue(key, name, REG_DWORD, bytes, 4);
}

uint32_t RegSetValueString(RegKey key, const char* name, const char* text) {
  if (!text) {
    SetLastError(kErrorInvalidParameter);
    return kErrorInvalidParameter;
  }
  return RegSetValue(key, name, REG_SZ, reinterpret_cast<const uint8_t*>(text),
                     static_cast<uint32_t>(std::strlen(text) + 1));
}

}  // namespace platform
