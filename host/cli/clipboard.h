// The desktop: its clipboard and its file manager, when there is one.
#pragma once

#include <string>

namespace host {

/// Puts `text` on the clipboard; false without a display.
bool CopyToClipboard(const std::string& text);
/// Opens the file manager on `folder`; false when that did not work.
bool OpenFolder(const std::string& folder);

}  // namespace host
