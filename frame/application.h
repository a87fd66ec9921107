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
/// Appends `folder` to the process's PATH behind the platform's list separator. An empty
/// folder, or a PATH that would grow past 32767 characters, leaves PATH as it is.
void AppendToSearchPath(const std::string& folder);

}  // namespace quarn
