/*
 * Shows or edits the encoder defaults stored in the user's registry hive. With --show the values
 * are only read and printed, and a preset given beside it is ignored; otherwise the plug-in's
 * settings dialog is driven through the session, and saving is left to the session's end.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/commands.h"
#include "host/settings_automation.h"
#include "platform/last_error.h"
#include "platform/registry.h"
#include "settings/settings_registry.h"

namespace host {
namespace {

// The stored defaults as the plug-in keeps them: one line per persisted value, with the
// built-in default where nothing is stored.
int ShowDefaults(Session& s, HostObject& hostObject) {
  // The key is made of the names the host object reports and the exporter's own name, as in
  // Software\VENDOR\PRODUCT\EXPORTER\, so other vendor or product settings show other defaults.
  const std::string key = std::string("Software\\") + hostObject.GetRegistryVendor() + "\\" +
                          hostObject.GetRegistryProduct() + "\\" + s.Exporter()->GetName() + "\\";
  quarn::EncoderSettings builtIn{};
  builtIn.ResetToDefaults();
  platform::RegKey handle{};
  const uint32_t opened = platform::RegOpenKey(platform::Hive::CurrentUser, key.c_str(), platform::KEY_READ, &handle);
  // A missing key is a hive without stored defaults; any other failure is the hive's.
  if (opened != 0 && opened != platform::kErrorFileNotFound) {
    std::fprintf(stderr, "quarn-host: the user registry hive cannot be read: system error %u: %s\n", opened,
                 platform::ErrorMeaning(opened));
    return 1;
  }
  // When the key is missing the handle was never opened: no value is queried, each line shows the
  // built-in default, and nothing is closed.
  const bool open = opened == 0;
  std::printf("HKEY_CURRENT_USER\\%s\n", key.c_str());
  for (const auto& f : quarn::kPersistedFields) {
    uint8_t data[4] = {};
    uint32_t type = 0, size = sizeof data;
    if (open && platform::RegQueryValue(handle, f.valueName, &type, data, &size) == 0) {
      uint32_t value = 0;
      // Only the bytes the query reported are copied, over a zeroed value, so a shorter stored
      // value leaves no stray bytes.
      std::memcpy(&value, data, size);
      std::printf("  %-20s %d\n", f.valueName, int32_t(value));
    } else {
      std::printf("  %-20s %d (not stored: built-in default)\n", f.valueName, builtIn.*f.field);
    }
  }
  if (open) platform::RegCloseKey(handle);
  return 0;
}

}  // namespace

int RunDefaults(Session& s, HostObject& hostObject, int argc, char** argv) {
  int preset = -1;
  bool show = false;
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--show")) {
      show = true;
    } else if (!std::strcmp(argv[i], "--preset") && i + 1 < argc) {
      preset = std::atoi(argv[++i]);
    } else {
      std::fputs("usage: quarn-host defaults [--show | --preset N]\n", stderr);
      return 2;
    }
  }
  if (show) return ShowDefaults(s, hostObject);
  // With no preset the value stays -1 and the last argument is true; --preset 5 passes 5 and
  // false.
  if (!EditDefaultsWithDialog(s, preset, preset <= 0)) {
    std::fputs("quarn-host: the settings dialog was cancelled; the defaults are unchanged\n", stderr);
    return 1;
  }
  return 0;  // the session's Exit saves them
}

}  // namespace host
