/*
 * Answers a message box in up to three stages: the automation client's callback, the back end's
 * own system box, then a modal dialog. Each stage runs only if the one before gave no answer. For
 * the dialog, the type's low bits pick a button set, the text is wrapped, and a template is laid
 * out from both; the id of the pressed button becomes the result.
 */
#include "ui/message_box.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ui/automation.h"
#include "ui/dialog.h"
#include "ui/modal_run.h"

namespace ui {
namespace {

struct ButtonSet {
  unsigned type;
  std::vector<std::pair<int, const char*>> buttons;  // first is the default
};

// The buttons of each MB_* button set, in the order they are shown.
const ButtonSet kButtonSets[] = {
    {MB_OK, {{IDOK, "OK"}}},
    {MB_OKCANCEL, {{IDOK, "OK"}, {IDCANCEL, "Cancel"}}},
    {MB_ABORTRETRYIGNORE, {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}}},
    {MB_YESNOCANCEL, {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}}},
    {MB_YESNO, {{IDYES, "&Yes"}, {IDNO, "&No"}}},
    {MB_RETRYCANCEL, {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}}},
};

constexpr size_t kWrapColumn = 90;
// Layout in dialog units; an average character is 4 units wide and a line 8 high.
constexpr int kMargin = 10, kIconSize = 21, kButtonWidth = 50, kButtonHeight = 14, kButtonGap = 6;

std::vector<std::string> WrapLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // An empty text still gives one empty line, so the label has a height.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (line.size() > kWrapColumn) {
      // The search includes index 90, so a 90-character line followed by a space stays whole.
      size_t cut = line.rfind(' ', kWrapColumn);
      // Without a usable space the word is cut hard at the limit. A cut at 0 would only produce an
      // empty line.
      if (cut == std::string_view::npos || cut == 0) cut = kWrapColumn;
      lines.emplace_back(line.substr(0, cut));
      line.remove_prefix(std::min(line.size(), cut + (line[cut] == ' ' ? 1 : 0)));
    }
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// Sizes the box to the wider of text and button row. "Save?" with OK and Cancel and no icon: the
// text needs 12 + 28 + 10 = 50 units, the buttons 106 + 20, so the width is 126 and the height 10
// + 8 + 10 + 14 + 7 = 49.
DialogTemplate MessageBoxTemplate(std::string_view text, std::string_view caption, unsigned type,
                                  const ButtonSet& set) {
  DialogTemplate t;
  t.caption = std::string(caption);
  t.styles |= style::kPopup;
  std::vector<std::string> lines = WrapLines(text);
  size_t longest = 0;
  for (const std::string& l : lines) longest = std::max(longest, l.size());
  unsigned icon = type & MB_ICONMASK;
  int textX = icon ? kMargin + kIconSize + 8 : kMargin + 2;
  int textW = static_cast<int>(longest) * 4 + 8;
  int textH = static_cast<int>(lines.size()) * 8;
  int contentH = std::max(textH, icon ? kIconSize : 0);
  int buttonsW = static_cast<int>(set.buttons.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
  t.width = std::max(textX + textW + kMargin, buttonsW + 2 * kMargin);
  t.height = kMargin + contentH + kMargin + kButtonHeight + 7;
  if (icon) {
    ControlTemplate c;
    c.kind = ControlKind::Icon;
    c.x = kMargin, c.y = kMargin, c.width = kIconSize, c.height = kIconSize;
    c.imageId = static_cast<int>(icon);
    t.controls.push_back(c);
  }
  ControlTemplate label;
  label.kind = ControlKind::Text;
  label.id = automation::kMessageBoxTextId;
  for (size_t i = 0; i < lines.size(); ++i) label.text += (i ? "\n" : "") + lines[i];
  // Centres the text beside a taller icon: one line of 8 next to 21 starts at 10 + 6 = 16.
  label.x = textX, label.y = kMargin + (contentH - textH) / 2, label.width = textW, label.height = textH;
  t.controls.push_back(label);
  int x = (t.width - buttonsW) / 2, y = t.height - 7 - kButtonHeight;
  for (size_t i = 0; i < set.buttons.size(); ++i) {
    ControlTemplate b;
    b.kind = ControlKind::PushButton;
    b.id = set.buttons[i].first;
    b.text = set.buttons[i].second;
    b.x = x, b.y = y, b.width = kButtonWidth, b.height = kButtonHeight;
    b.styles = style::kVisible | style::kTabStop | (i == 0 ? style::kDefault | style::kGroup : 0);
    t.controls.push_back(b);
    x += kButtonWidth + kButtonGap;
  }
  return t;
}

// A message box as a dialog: any button ends it with its id; Esc and the close box give
// Cancel where there is one, else the last button (No, Ignore, OK).
class MessageBoxDialog final : public Dialog {
 public:
  MessageBoxDialog(DialogTemplate t, int escapeAnswer) : Dialog(std::move(t)), escapeAnswer_(escapeAnswer) {}

 protected:
  // An id without a push button, such as IDCANCEL from the close box of a Yes/No box, ends the
  // dialog with the escape answer, there IDNO.
  bool OnCommand(int id, Notification code) override {
    if (code != Notification::Clicked) return false;
    Window* w = GetDlgItem(id);
    EndDialog(w && w->Kind() == ControlKind::PushButton ? id : escapeAnswer_);
    return true;
  }

 private:
  int escapeAnswer_;
};

}  // namespace

int RunMessageBox(Dialog* owner, std::string_view text, std::string_view caption, unsigned type) {
  // A copy, so the callback stays alive even if the client is replaced while it runs.
  auto answer = automation::CurrentClient().messageBox;
  if (answer) {
    automation::MessageBoxInfo info{owner, std::string(caption), std::string(text), type};
    int result = 0;
    try {
      result = answer(info);
    } catch (...) {
      result = 0;
    }
    // Zero, also used after an exception, means the client gave no answer, and the box is then
    // shown.
    if (result != 0) return result;
  }
  // A box whose owner is running uses the owner's back end, not the currently selected one.
  DialogRun* ownerRun = owner ? DialogRun::Of(*owner) : nullptr;
  Backend& backend = ownerRun ? ownerRun->backend() : SelectedBackend();
  if (backend.CanShow()) {
    int shown = backend.SystemMessageBox(owner, text, caption, type);
    // Zero is passed on as a failure; only a negative value leads to the dialog below.
    if (shown >= 0) return shown;
  }
  // Stays the OK set when the type matches no entry.
  const ButtonSet* set = &kButtonSets[0];
  for (const ButtonSet& s : kButtonSets)
    if (s.type == (type & MB_TYPEMASK)) set = &s;
  int escape = set->buttons.back().first;
  for (const auto& b : set->buttons)
    if (b.first == IDCANCEL) escape = IDCANCEL;
  MessageBoxDialog box(MessageBoxTemplate(text, caption, type, *set), escape);
  int result = box.DoModal();
  // A failed modal run gives a negative result, which callers must see as 0.
  return result < 0 ? 0 : result;
}

}  // namespace ui
