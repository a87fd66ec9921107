// Internal: the dialog manager's keyboard rules, for the back ends that do not get them from
// the system (headless, FLTK): Tab and Shift+Tab through the tab stops, a radio group as one
// stop whose arrows check the button they reach, drop-down lists that change their selection
// under the arrows, mnemonics (Alt+letter) and the Enter, Esc and Space keys.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace ui {

class Dialog;
class Window;

enum class Key { Tab, Enter, Escape, Space, Left, Right, Up, Down, Home, End, F4, Char };

struct KeyStroke {
  Key key = Key::Char;
  char ch = 0;  // Key::Char: the character, an 8-bit ANSI byte
  bool shift = false;
  bool alt = false;
  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

/// "Tab Shift+Tab Down Alt+E F4 Alt+Down t Space Return Escape": names separated by blanks,
/// with Shift+ and Alt+ in front. A single character names itself. Nothing for an unknown name.
std::optional<std::vector<KeyStroke>> ParseKeys(std::string_view names);

/// The mnemonic of a control text: the upper-case character after the first single '&', or 0.
char MnemonicOf(std::string_view text);

/// The usable controls and labels whose mnemonic is `ch`, in tab order from the one after the
/// focus on.
std::vector<Window*> MnemonicTargets(const Dialog& dialog, char ch);

/// Whether a radio button, check box, push button, edit or list can have the focus at all.
bool CanTakeFocus(const Window& w);

/// What the dialog manager does with the key while `dialog` runs. False when the key is left
/// to the control that has the focus (typing, moving in an edit).
bool HandleDialogKey(Dialog& dialog, const KeyStroke& key);

}  // namespace ui
