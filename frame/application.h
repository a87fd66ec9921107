// The library's application object. Its constructor appends the shared library folder to
// the process's search path; it takes no part in the plug-in protocol.
#pragma once

#include <string>

namespace quarn {

class PluginApplication {
 public:
  PluginApplication();
};

/// The folder to append: registry value "Lib" under HKLM "SOFTWARE\Vantor\Shared", else the
/// folder of the loaded aac.dll.
std::string SearchPathFolder();

}  // namespace quarn
