#include "platform/last_error.h"
#include "platform/resources_system.h"
#include "platform/win32.h"

namespace platform {

// A loaded module's resources as the system keeps them; a type may be a name ("NLSData") or a
// number written "#16". The bytes stay valid while the module stays loaded.
std::optional<std::span<const uint8_t>> system::FindModuleResource(const char* windowsModuleName,
                                                                   const char* type, uint32_t id) {
  const HMODULE module = ::GetModuleHandleA(windowsModuleName);
  if (!module) {
    SetLastError(kErrorModNotFound);
    return std::nullopt;
  }
  if (id > 0xFFFF) {  // the system numbers resources with 16 bits
    SetLastError(kErrorResourceNameNotFound);
    return std::nullopt;
  }
  const HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(id), type);
  if (!found) return std::nullopt;
  const HGLOBAL loaded = ::LoadResource(module, found);
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  if (!data) return std::nullopt;
  return std::span<const uint8_t>(static_cast<const uint8_t*>(data), ::SizeofResource(module, found));
}

}  // namespace platform
