// Internal: message boxes, offered to the automation client first and otherwise run as a
// small dialog of their own.
#pragma once

#include <string_view>

namespace ui {

class Dialog;

/// Returns the button pressed, or 0 when the box cannot be shown.
int RunMessageBox(Dialog* owner, std::string_view text, std::string_view caption, unsigned type);

}  // namespace ui
