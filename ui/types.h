// The small value types of the dialog framework: rectangles, fonts, control kinds, styles,
// notifications, and the result and message-box numbers that dialog code compares against.
#pragma once

#include <cstdint>
#include <string>

#include "ui/api.h"

namespace ui {

/// A rectangle with exclusive right and bottom edges, in pixels unless said otherwise.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

/// A font as a template names it: face name and size in points.
struct Font {
  std::string face;
  int pointSize = 8;
  bool bold = false;
  friend bool operator==(const Font&, const Font&) = default;
};

/// Dialog base units of a font: a dialog unit is baseX / 4 pixels across and baseY / 8 down.
struct BaseUnits {
  int baseX = 6;
  int baseY = 13;
};

/// The base units of a font at 96 dots per inch: the cell height and average character
/// width of a typical dialog face (8 points give 6 x 13, as dialogs are laid out for).
/// Both back ends use these, so a template has the same pixel layout everywhere.
QUARN_UI_API BaseUnits BaseUnitsOf(const Font& font);

/// What a control is. The class name follows from the kind (see ClassNameOf).
enum class ControlKind {
  Dialog,       // the dialog window itself
  PushButton,   // "BUTTON"
  RadioButton,  // "BUTTON", auto radio: a click checks it and clears the others of its group
  CheckBox,     // "BUTTON", auto check box: a click toggles it
  GroupBox,     // "BUTTON", a frame with a caption
  Edit,         // "EDIT"
  ComboBox,     // "COMBOBOX", drop-down list (no free text)
  ListBox,      // "LISTBOX"
  Text,         // "STATIC", a text label
  Picture,      // "STATIC", a bitmap from the module's resources
  EtchedLine,   // "STATIC", an etched horizontal line
  SunkenLine,   // "STATIC", a sunken line
  Icon,         // "STATIC", a message-box icon (the MB_ICON* value in its image id)
};

/// The class name a window tree walker sees: "BUTTON", "EDIT", "COMBOBOX", "LISTBOX",
/// "STATIC", or "DIALOG" for the dialog window.
QUARN_UI_API const char* ClassNameOf(ControlKind kind);

/// Style bits of a window. Visible and Disabled follow the window's current state, so a
/// style read from one control and given to a new one carries that state over.
using Styles = uint32_t;
namespace style {
inline constexpr Styles kVisible = 1u << 0;
inline constexpr Styles kDisabled = 1u << 1;
inline constexpr Styles kTabStop = 1u << 2;
inline constexpr Styles kGroup = 1u << 3;  // starts a group (radio groups, arrow keys)
inline constexpr Styles kBorder = 1u << 4;
inline constexpr Styles kDefault = 1u << 5;        // push button: the default button (Enter)
inline constexpr Styles kDigitsOnly = 1u << 6;     // edit: typing accepts digits only
inline constexpr Styles kReadOnly = 1u << 7;       // edit
inline constexpr Styles kMultiLine = 1u << 8;      // edit
inline constexpr Styles kCentered = 1u << 9;       // edit or text: centred text
inline constexpr Styles kRightAligned = 1u << 10;  // text
inline constexpr Styles kAutoHScroll = 1u << 11;   // edit
inline constexpr Styles kVScroll = 1u << 12;       // edit or list: vertical scroll bar
inline constexpr Styles kSorted = 1u << 13;        // combo or list box: inserts keep items sorted
// Dialog window styles.
inline constexpr Styles kCaption = 1u << 16;
inline constexpr Styles kSysMenu = 1u << 17;
inline constexpr Styles kModalFrame = 1u << 18;
inline constexpr Styles kPopup = 1u << 19;
}  // namespace style

/// Notifications a control sends to its dialog; handlers are registered by control id and
/// notification.
enum class Notification {
  Clicked,    // button clicked (also Enter/Esc routed to a button id)
  SelChange,  // combo or list box selection changed by the user
  Change,     // edit text changed (by the user or by SetText, as edit controls do)
  SetFocus,   // the control received the focus
  KillFocus,  // the control lost the focus
};

// Modal results and message-box answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Message-box types: one button set ORed with at most one icon.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONMASK = 0xF0;

}  // namespace ui
