/*
 * Lets callers act on open dialogs as a user would, and keeps the callbacks that learn of new
 * ones. An action first looks up the dialog's modal run, refuses when there is none or it has
 * ended, checks that the control may be used, and only then hands the work to that run's back end.
 * The client lives in the shared process state, where it is set, swapped for a scope and read when
 * a dialog opens. Calls without a dialog argument go by the list of open runs, whose last element
 * is the innermost.
 */
#include "ui/automation.h"

#include <optional>
#include <utility>
#include <vector>

#include "ui/keyboard.h"
#include "ui/modal_run.h"
#include "ui/process_state.h"
#include "ui/window_peer.h"

namespace ui {
namespace automation {
namespace {

Client& Current() { return SharedState().client; }

// The run a user action on `control` goes to, when a user could act on it at all.
DialogRun* RunFor(const Window* control) {
  if (!control || !control->OwnerDialog()) return nullptr;
  DialogRun* run = DialogRun::Of(*control->OwnerDialog());
  if (!run || run->Ended()) return nullptr;
  // Starts at the control itself and climbs, so an enabled button inside a disabled or hidden
  // parent is refused too.
  for (const Window* w = control; w; w = w->Parent())
    if (!w->IsVisible() || !w->IsEnabled()) return nullptr;
  return run;
}

bool IsButton(ControlKind kind) {
  return kind == ControlKind::PushButton || kind == ControlKind::RadioButton || kind == ControlKind::CheckBox;
}

bool IsList(ControlKind kind) { return kind == ControlKind::ComboBox || kind == ControlKind::ListBox; }

}  // namespace

void SetClient(Client client) { Current() = std::move(client); }

bool HasClient() { return Current().dialogOpened || Current().messageBox; }

// The old client is moved out before the body overwrites it. Nested scopes must end in reverse
// order, or the inner one would reinstall the client of an outer scope already gone.
ScopedClient::ScopedClient(Client client) : previous_(std::move(Current())) { Current() = std::move(client); }

ScopedClient::~ScopedClient() { Current() = std::move(previous_); }

void Post(std::function<void()> task, int delayMs) {
  if (!task) return;
  // With no run open, the task goes to the selected back end instead.
  if (!OpenRuns().empty()) {
    OpenRuns().back()->backend().Post(std::move(task), delayMs);
    return;
  }
  SelectedBackend().Post(std::move(task), delayMs);
}

std::vector<Dialog*> OpenDialogs() {
  std::vector<Dialog*> out;
  for (DialogRun* run : OpenRuns()) out.push_back(&run->dialog());
  return out;
}

Window* Find(int id) { return OpenRuns().empty() ? nullptr : OpenRuns().back()->dialog().GetDlgItem(id); }

void* NativeHandle(const Window* window) {
  const WindowPeer* peer = window ? WindowPeer::Of(*window) : nullptr;
  return peer ? peer->NativeHandle() : nullptr;
}

bool Click(Window* control) {
  DialogRun* run = RunFor(control);
  if (!run || !IsButton(control->Kind())) return false;
  run->backend().Click(*control);
  return true;
}

bool Select(Window* control, int index) {
  DialogRun* run = RunFor(control);
  // Valid indexes run from 0 to ItemCount() - 1, so -1 cannot clear a selection and an empty list
  // refuses every index.
  if (!run || !IsList(control->Kind()) || index < 0 || index >= control->ItemCount()) return false;
  run->backend().Select(*control, index);
  return true;
}

bool Type(Window* edit, std::string_view text) {
  DialogRun* run = RunFor(edit);
  if (!run || edit->Kind() != ControlKind::Edit || (edit->Style() & style::kReadOnly)) return false;
  std::string typed;
  // For a digits-only edit "1a2" becomes "12"; "abc" becomes an empty text, which is still typed
  // and reported as success.
  for (char c : text) {
    bool digit = c >= '0' && c <= '9';
    if (digit || !(edit->Style() & style::kDigitsOnly)) typed += c;
  }
  run->backend().Type(*edit, typed);
  return true;
}

bool Focus(Window* control) {
  DialogRun* run = RunFor(control);
  if (!run) return false;
  ControlKind kind = control->Kind();
  if (!IsList(kind) && !IsButton(kind) && kind != ControlKind::Edit) return false;
  run->backend().Focus(*control);
  return true;
}

bool PressTab(Dialog& dialog) {
  DialogRun* run = DialogRun::Of(dialog);
  if (!run || run->Ended()) return false;
  Window* next = dialog.NextTabStop(dialog.Focus());
  if (!next) return false;
  run->backend().Focus(*next);
  return true;
}

bool PressEnter(Dialog& dialog) {
  DialogRun* run = DialogRun::Of(dialog);
  if (!run || run->Ended()) return false;
  int id = dialog.DefaultId();
  Window* button = dialog.GetDlgItem(id);
  // Only an existing button can refuse; when no control has the default id, the key is still sent.
  if (button && (!button->IsEnabled() || !button->IsVisible())) return false;
  run->backend().Key(dialog, id);
  return true;
}

bool PressEscape(Dialog& dialog) {
  DialogRun* run = DialogRun::Of(dialog);
  if (!run || run->Ended()) return false;
  Window* button = dialog.GetDlgItem(IDCANCEL);
  // Unlike Enter, a hidden button does not block Esc, only a disabled one.
  if (button && !button->IsEnabled()) return false;
  run->backend().Key(dialog, IDCANCEL);
  return true;
}

bool PressKeys(Dialog& dialog, std::string_view keys) {
  DialogRun* run = DialogRun::Of(dialog);
  // The whole string is parsed before the first key goes out, so a bad name at its end leaves the
  // earlier keys unpressed.
  std::optional<std::vector<KeyStroke>> strokes = ParseKeys(keys);
  if (!run || run->Ended() || !strokes) return false;
  for (const KeyStroke& key : *strokes) {
    // A key may end the run, or the dialog may open another (a button's mnemonic).
    if (DialogRun::Of(dialog) != run || run->Ended()) break;
    run->backend().PressKey(dialog, key);
  }
  // Also true when the loop stopped early; the remaining keys are dropped.
  return true;
}

bool IsListOpen(const Window* comboBox) {
  DialogRun* run = RunFor(comboBox);
  return run && comboBox->Kind() == ControlKind::ComboBox && run->backend().IsListOpen(*comboBox);
}

const Client& CurrentClient() { return Current(); }

}  // namespace automation

void NotifyDialogOpened(DialogRun& run) {
  // A copy: the callback may replace the client.
  auto opened = automation::CurrentClient().dialogOpened;
  if (!opened) return;
  try {
    opened(run.dialog());
  } catch (...) {
    // An exception from the client stops here and ends the run with -1 rather than reaching the
    // caller.
    run.End(-1);
  }
}

}  // namespace ui
