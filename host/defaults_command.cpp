#include <cstdio>
#include <cstring>

#include "host/commands.h"
#include "host/settings_automation.h"

namespace host {

int RunDefaults(Session& s, HostObject&, int argc, char** argv) {
  int preset = -1;
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--preset") && i + 1 < argc) {
      preset = std::atoi(argv[++i]);
    } else {
      std::fputs("usage: quarn-host defaults [--show] [--preset N]\n", stderr);
      return 2;
    }
  }
  if (!EditDefaultsWithDialog(s, preset, preset <= 0)) {
    std::fputs("quarn-host: the settings dialog was cancelled; the defaults are unchanged\n", stderr);
    return 1;
  }
  return 0;  // the session's Exit saves them
}

}  // namespace host
