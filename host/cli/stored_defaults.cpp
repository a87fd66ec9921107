/*
 * Builds the registry path of the stored defaults and reads single numbers from it, opening and
 * closing the key on each call.
 */
#include "host/cli/stored_defaults.h"

#include "host/session/host_object.h"
#include "platform/last_error.h"
#include "platform/registry.h"

namespace host {

std::string DefaultsKey(HostObject& host, const char* component) {
  return std::string("Software\\") + host.GetRegistryVendor() + "\\" + host.GetRegistryProduct() + "\\" +
         component + "\\";
}

bool ReadStoredValue(const std::string& key, const char* name, int32_t* value) {
  platform::RegKey handle{};
  if (platform::RegOpenKey(platform::Hive::CurrentUser, key.c_str(), platform::KEY_READ, &handle) !=
      platform::kErrorSuccess)
    return false;
  // The zero fill supplies the high bytes of shorter data: a lone byte 05 reads as 5.
  uint8_t data[4] = {};
  uint32_t size = sizeof data;
  const uint32_t status = platform::RegQueryValue(handle, name, nullptr, data, &size);
  // Closed before the status is looked at, so a failed query does not leave the key open.
  platform::RegCloseKey(handle);
  if (status != platform::kErrorSuccess) return false;
  *value = static_cast<int32_t>(static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                                static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24);
  return true;
}

}  // namespace host
