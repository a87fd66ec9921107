// Dialog templates: the data a dialog is built from (caption, size and controls in dialog
// units, font, styles, initial list entries), parsed from the text format of res/dialogs/.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/api.h"
#include "ui/types.h"

namespace ui {

/// One control of a template. Rectangles are x, y, width, height in dialog units.
struct ControlTemplate {
  ControlKind kind = ControlKind::Text;
  int id = -1;  // -1 for controls without an id
  std::string text;
  int x = 0, y = 0, width = 0, height = 0;
  Styles styles = style::kVisible;
  std::vector<std::string> items;  // initial entries of a combo or list box, in order
  int imageId = 0;                 // picture: the bitmap resource id
};

struct DialogTemplate {
  std::string caption;
  int width = 0, height = 0;  // client size in dialog units
  Font font{"MS Sans Serif", 8};
  Styles styles = style::kCaption | style::kSysMenu | style::kModalFrame;
  std::vector<ControlTemplate> controls;  // in tab (and window list) order
};

/// Parses the text format:
///
///   # comment
///   DIALOG <width> <height>
///   CAPTION "<text>"
///   FONT <points> "<face>"
///   STYLE <flag>...                    caption sysmenu modalframe popup
///   CONTROL <kind> <id|-> "<text>" <x> <y> <width> <height> [<flag>...]
///   ITEM "<text>"                      an initial entry of the control above
///
/// Kinds: button, defbutton, radio, checkbox, groupbox, edit, combobox, listbox, text,
/// picture, etchedline, sunkenline. Flags: hidden, disabled, tabstop, group, border,
/// digits, readonly, multiline, center, right, autohscroll, vscroll, sort, image=<id>.
/// Strings take the escapes \" \\ \n \r \t; their bytes are 8-bit ANSI text.
/// Returns nothing when the text is not a valid template; `error` then says where and why.
QUARN_UI_API std::optional<DialogTemplate> ParseDialogTemplate(std::string_view text,
                                                               std::string* error = nullptr);

/// Writes a template in the text format; parsing the result gives the same template.
QUARN_UI_API std::string FormatDialogTemplate(const DialogTemplate& tmpl);

/// Finds resource (type "DIALOG", numeric id) of the named module (such as "aac.dll") and
/// parses it. Nothing when it is missing or does not parse.
QUARN_UI_API std::optional<DialogTemplate> LoadDialogTemplate(std::string_view module, int id);

}  // namespace ui
