#include "ui/keyboard.h"

#include <string>

#include "ui/dialog.h"
#include "ui/modal_run.h"
#include "ui/window.h"

namespace ui {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

struct Named {
  const char* name;
  Key key;
};

constexpr Named kNames[] = {
    {"Tab", Key::Tab},     {"Return", Key::Enter}, {"Enter", Key::Enter}, {"Escape", Key::Escape},
    {"Space", Key::Space}, {"Left", Key::Left},    {"Right", Key::Right}, {"Up", Key::Up},
    {"Down", Key::Down},   {"Home", Key::Home},    {"End", Key::End},     {"F4", Key::F4},
};

bool Usable(const Window& w) { return w.IsVisible() && w.IsEnabled(); }

bool IsList(const Window& w) { return w.Kind() == ControlKind::ComboBox || w.Kind() == ControlKind::ListBox; }

// A click as the user's: the control takes the focus, then reports it.
void ClickControl(Dialog& dialog, Window& control) {
  dialog.SetFocus(&control);
  if (dialog.Focus() == &control) dialog.Notify(control.Id(), Notification::Clicked);
}

// The next (or previous) control of the focus's group that can take the focus, wrapping
// within the group.
Window* NextInGroup(const Dialog& dialog, Window* from, bool previous) {
  std::vector<Window*> group = dialog.GroupOf(from);
  size_t n = group.size(), at = 0;
  while (at < n && group[at] != from) ++at;
  if (at == n) return nullptr;
  for (size_t k = 1; k < n; ++k) {
    Window* w = group[(previous ? at + n - k : at + k) % n];
    if (CanTakeFocus(*w) && Usable(*w)) return w;
  }
  return nullptr;
}

void Reselect(Dialog& dialog, Window& list, int index) {
  if (index == list.CurSel() || index < 0 || index >= list.ItemCount()) return;
  list.SetCurSel(index);
  dialog.Notify(list.Id(), Notification::SelChange);
}

// A drop-down or list box with the focus: the arrows move the selection, a letter selects the
// next entry that begins with it, and Alt+Down, Alt+Up or F4 open a drop-down list.
bool ListKey(Dialog& dialog, Window& list, const KeyStroke& key) {
  const int sel = list.CurSel(), last = list.ItemCount() - 1;
  const bool combo = list.Kind() == ControlKind::ComboBox;
  if (combo && (key.key == Key::F4 || (key.alt && (key.key == Key::Down || key.key == Key::Up)))) {
    if (DialogRun* run = DialogRun::Of(dialog)) run->backend().OpenList(list);
    return true;
  }
  if (key.alt) return false;
  switch (key.key) {
    case Key::Up:
    case Key::Left: Reselect(dialog, list, sel > 0 ? sel - 1 : 0); return true;
    case Key::Down:
    case Key::Right: Reselect(dialog, list, sel < 0 ? 0 : (sel < last ? sel + 1 : last)); return true;
    case Key::Home: Reselect(dialog, list, 0); return true;
    case Key::End: Reselect(dialog, list, last); return true;
    case Key::Char:
      for (int k = 1; k <= last + 1; ++k) {
        int i = (sel + k + last + 1) % (last + 1);
        std::string text = list.ItemText(i);
        if (!text.empty() && Upper(text[0]) == Upper(key.ch)) {
          Reselect(dialog, list, i);
          break;
        }
      }
      return true;
    default: return false;
  }
}

// Alt+letter, or a letter where the focus takes no typing. A mnemonic that one control has
// acts at once; one that several share moves the focus on to the next of them.
bool Mnemonic(Dialog& dialog, char ch) {
  std::vector<Window*> matches = MnemonicTargets(dialog, ch);
  if (matches.empty()) return false;
  Window* target = matches.front();
  // A label gives the focus to the control after it, as a caption names the field it stands before.
  if (!CanTakeFocus(*target)) {
    dialog.SetFocus(dialog.NextTabStop(target));
    return true;
  }
  if (matches.size() > 1) {
    dialog.SetFocus(target);
    return true;
  }
  ClickControl(dialog, *target);
  return true;
}

}  // namespace

std::optional<std::vector<KeyStroke>> ParseKeys(std::string_view names) {
  std::vector<KeyStroke> out;
  size_t at = 0;
  while (at < names.size()) {
    if (names[at] == ' ') {
      ++at;
      continue;
    }
    size_t end = names.find(' ', at);
    if (end == std::string_view::npos) end = names.size();
    std::string_view name = names.substr(at, end - at);
    at = end;
    KeyStroke stroke;
    for (;;) {
      if (name.size() > 6 && name.substr(0, 6) == "Shift+") {
        stroke.shift = true, name.remove_prefix(6);
      } else if (name.size() > 4 && name.substr(0, 4) == "Alt+") {
        stroke.alt = true, name.remove_prefix(4);
      } else {
        break;
      }
    }
    bool known = false;
    for (const Named& k : kNames)
      if (name == k.name) stroke.key = k.key, known = true;
    if (!known && name.size() == 1) stroke.key = Key::Char, stroke.ch = name[0], known = true;
    if (!known) return std::nullopt;
    out.push_back(stroke);
  }
  return out;
}

std::vector<Window*> MnemonicTargets(const Dialog& dialog, char ch) {
  if (!dialog.Root()) return {};
  std::vector<Window*> all = dialog.Root()->Children();
  size_t n = all.size(), start = 0;
  for (size_t i = 0; i < n; ++i)
    if (all[i] == dialog.Focus()) start = i + 1;
  std::vector<Window*> matches;
  for (size_t k = 0; k < n; ++k) {
    Window* w = all[(start + k) % n];
    // Edits and lists show their contents, not a caption.
    const bool captioned = w->Kind() == ControlKind::PushButton || w->Kind() == ControlKind::RadioButton ||
                           w->Kind() == ControlKind::CheckBox || w->Kind() == ControlKind::Text ||
                           w->Kind() == ControlKind::GroupBox;
    if (captioned && Usable(*w) && MnemonicOf(w->Text()) == Upper(ch)) matches.push_back(w);
  }
  return matches;
}

char MnemonicOf(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') return Upper(text[i + 1]);
    ++i;  // "&&" is a plain ampersand
  }
  return 0;
}

bool CanTakeFocus(const Window& w) {
  switch (w.Kind()) {
    case ControlKind::PushButton:
    case ControlKind::RadioButton:
    case ControlKind::CheckBox:
    case ControlKind::Edit:
    case ControlKind::ComboBox:
    case ControlKind::ListBox: return true;
    default: return false;
  }
}

bool HandleDialogKey(Dialog& dialog, const KeyStroke& key) {
  if (!dialog.Root()) return false;
  Window* focus = dialog.Focus();
  switch (key.key) {
    case Key::Tab:
      if (key.alt) return false;
      if (Window* next = dialog.NextTabStop(focus, key.shift)) dialog.SetFocus(next);
      return true;
    case Key::Enter: {
      // A disabled default button takes no Enter; Esc is Cancel whatever its button's state.
      const int id = dialog.DefaultId();
      Window* button = dialog.GetDlgItem(id);
      if (!button || button->IsEnabled()) dialog.Notify(id, Notification::Clicked);
      return true;
    }
    case Key::Escape: dialog.Notify(IDCANCEL, Notification::Clicked); return true;
    default: break;
  }
  if (focus && IsList(*focus) && ListKey(dialog, *focus, key)) return true;
  const bool typing = focus && focus->Kind() == ControlKind::Edit;
  switch (key.key) {
    case Key::Space:
      if (!focus || key.alt || typing || IsList(*focus)) return false;
      if (CanTakeFocus(*focus)) dialog.Notify(focus->Id(), Notification::Clicked);
      return true;
    case Key::Left:
    case Key::Right:
    case Key::Up:
    case Key::Down: {
      if (!focus || typing || key.alt) return false;
      Window* next = NextInGroup(dialog, focus, key.key == Key::Left || key.key == Key::Up);
      if (!next) return true;
      // An automatic radio button is checked as the focus arrives on it.
      if (next->Kind() == ControlKind::RadioButton && !next->IsChecked()) ClickControl(dialog, *next);
      else dialog.SetFocus(next);
      return true;
    }
    case Key::Char:
      if (!key.alt && typing) return false;
      Mnemonic(dialog, key.ch);
      return true;
    default: return false;
  }
}

}  // namespace ui
