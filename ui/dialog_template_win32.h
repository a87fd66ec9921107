// Internal to the Win32 back end: a dialog's window tree as the in-memory dialog template
// the dialog manager builds real windows from, and the window styles of each control kind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/types.h"
#include "ui/window.h"

namespace ui::win32 {

/// Window texts for the system: the tree's ANSI bytes read in the process code page (the
/// platform's, which a host of another language may have set apart from the system's), as
/// the UTF-16 the system keeps; and back.
std::wstring ToSystemText(std::string_view ansi);
std::string FromSystemText(std::wstring_view text);

/// The window style (WS_*, BS_*, ES_*, ...) a control of the tree gets.
uint32_t ControlStyle(const Window& control);
/// The extended window style (WS_EX_*).
uint32_t ControlExStyle(const Window& control);
/// The dialog window's style (WS_POPUP, WS_CAPTION, DS_SETFONT, ...).
uint32_t DialogStyle(const Window& root);

/// A DLGTEMPLATE with its items, in 16-bit words (the layout wants WORD alignment, items
/// DWORD alignment from the start). Rectangles are the tree's pixels turned back into
/// dialog units of `units`; texts as ToSystemText gives them.
std::vector<uint16_t> BuildDialogTemplate(const Window& root, BaseUnits units);

}  // namespace ui::win32
