// --version: the versions of the host, the plug-in it loads and the encoder library below it.
#pragma once

#include "host/cli/commands.h"

namespace host {

/// Prints the three versions; 1 when the plug-in cannot be loaded.
int PrintVersions(HostContext& context);

}  // namespace host
