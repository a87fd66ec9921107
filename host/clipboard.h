// The desktop clipboard, when there is a display.
#pragma once

#include <string>

namespace host {

/// Puts `text` on the clipboard; false without a display.
bool CopyToClipboard(const std::string& text);

}  // namespace host
