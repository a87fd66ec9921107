// Internal to the Win32 back end: a dialog's window tree as the in-memory dialog template
// the dialog manager builds real windows from, and the window styles of each control kind.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/types.h"
#include "ui/window.h"

namespace ui::win32 {

/// The window style (WS_*, BS_*, ES_*, ...) a control of the tree gets.
uint32_t ControlStyle(const Window& control);
/// The extended window style (WS_EX_*).
uint32_t ControlExStyle(const Window& control);
/// The system class of a control kind: "BUTTON", "EDIT", "COMBOBOX", "LISTBOX", "STATIC".
const char* SystemClass(ControlKind kind);
/// The dialog window's style (WS_POPUP, WS_CAPTION, DS_SETFONT, ...).
uint32_t DialogStyle(const Window& root);

/// A DLGTEMPLATE with its items, in 16-bit words (the layout wants WORD alignment, items
/// DWORD alignment from the start). Rectangles are the tree's pixels turned back into
/// dialog units of `units`; texts are converted from the process code page.
std::vector<uint16_t> BuildDialogTemplate(const Window& root, BaseUnits units);

}  // namespace ui::win32
