/*
 * Runs modal dialogs over a tree of windows that DoModal builds from a template and destroys
 * before it returns. In between, member values are pushed to the controls and the backend opens
 * the dialog and loops, while the run sits on a shared stack of open runs. User actions enter
 * through Notify, which updates button states and then calls OnCommand, where registered handlers
 * take precedence over the built-in OK and Cancel. Exceptions caught by Guarded during a run end
 * it with -1.
 */
#include "ui/dialog.h"

#include <cmath>

#include "ui/automation.h"
#include "ui/keyboard.h"
#include "ui/modal_run.h"
#include "ui/process_state.h"
#include "ui/message_box.h"
#include "ui/resources.h"

namespace ui {
namespace {

// a * b / c rounded to nearest, as dialog-unit conversion does.
int MulDiv(int a, int b, int c) { return static_cast<int>(std::lround(static_cast<double>(a) * b / c)); }

// A group of radio buttons is one tab stop: the checked button, or the template's stop of
// the group while none is checked.
bool IsTabStop(const Dialog& dialog, Window& w) {
  if (w.Kind() != ControlKind::RadioButton) return (w.Style() & style::kTabStop) != 0;
  if (w.IsChecked()) return true;
  // This button is unchecked here, so any checked one found is another button, which then holds
  // the group's stop.
  for (Window* other : dialog.GroupOf(&w))
    if (other->Kind() == ControlKind::RadioButton && other->IsChecked()) return false;
  return (w.Style() & style::kTabStop) != 0;
}

}  // namespace

std::vector<DialogRun*>& OpenRuns() { return SharedState().runs; }

void DataExchange::Check(int id, int& value) {
  // A missing id leaves the member as it was, in both directions; the same holds for Index and
  // Text.
  if (Window* w = dialog_.GetDlgItem(id)) {
    if (save_) value = w->CheckState();
    else w->SetCheck(value);
  }
}

void DataExchange::Index(int id, int& value) {
  if (Window* w = dialog_.GetDlgItem(id)) {
    if (save_) value = w->CurSel();
    else w->SetCurSel(value);
  }
}

void DataExchange::Text(int id, std::string& value) {
  if (Window* w = dialog_.GetDlgItem(id)) {
    if (save_) value = w->Text();
    else w->SetText(value);
  }
}

Dialog::Dialog(std::string module, int templateId) : module_(std::move(module)), templateId_(templateId) {}

Dialog::Dialog(DialogTemplate tmpl, std::string module)
    : module_(std::move(module)), template_(std::move(tmpl)) {}

Dialog::~Dialog() = default;

bool Dialog::Create(Backend& backend) {
  // The template is kept after the first load, so later runs reuse it, while a failed load is
  // tried again.
  if (!template_) template_ = LoadDialogTemplate(module_, templateId_);
  if (!template_) return false;
  const DialogTemplate& t = *template_;
  // Must precede MapDialogRect, which scales by these units.
  baseUnits_ = backend.UnitsOf(t.font);
  Rect client = MapDialogRect(Rect{0, 0, t.width, t.height});
  root_ = std::make_unique<Window>(ControlKind::Dialog, -1, t.caption, client, t.styles | style::kVisible);
  root_->SetFont(t.font);
  for (const ControlTemplate& c : t.controls) {
    // Maps both edges instead of the width, so adjacent controls still meet after rounding. With
    // baseX 6, units 0 to 1 and 1 to 2 become pixels 0 to 2 and 2 to 3.
    Rect r = MapDialogRect(Rect{c.x, c.y, c.x + c.width, c.y + c.height});
    auto w = std::make_unique<Window>(c.kind, c.id, c.text, r, c.styles);
    w->SetFont(t.font);
    for (const std::string& item : c.items) w->AddItem(item);
    w->imageId_ = c.imageId;
    if (c.kind == ControlKind::Picture && c.imageId > 0 && !module_.empty())
      w->SetImage(LoadBitmapResource(module_, c.imageId));
    root_->AddChild(std::move(w));
  }
  // Attached last, so building the tree sends no notifications.
  root_->Attach(this);
  return true;
}

void Dialog::Destroy() {
  // While this is set, Notify, SetFocus and ControlAdded do nothing, so no handler runs against a
  // half-destroyed tree.
  destroying_ = true;
  root_.reset();
  focus_ = nullptr;
  destroying_ = false;
}

bool Dialog::Guarded(const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (...) {
    // There is no run yet while DoModal calls Create; a throw there just leaves its created flag
    // false.
    if (run_) run_->End(-1);
    return false;
  }
}

int Dialog::DoModal() {
  if (run_) return -1;  // already running
  Backend& backend = SelectedBackend();
  if (!backend.CanShow()) return -1;
  bool created = false;
  Guarded([&] { created = Create(backend); });
  if (!created) {
    Destroy();
    return -1;
  }
  DialogRun run(*this, backend);
  run_ = &run;
  // Nested dialogs finish before their opener continues, so the pop_back below removes this same
  // entry.
  OpenRuns().push_back(&run);
  Guarded([&] {
    // Members are pushed first, so OnInitDialog sees filled controls. The default focus is set
    // only if it returned true, chose no focus itself and did not end the run.
    UpdateData(false);
    if (OnInitDialog() && !focus_ && !run.Ended()) SetFocus(NextTabStop(nullptr));
  });
  // A run ended during initialization never opens a window but still goes through OnDestroy and
  // the cleanup.
  if (!run.Ended()) {
    if (backend.Open(run)) {
      backend.Loop(run);
      backend.Close(run);
    } else {
      run.End(-1);
    }
  }
  Guarded([&] { OnDestroy(); });
  Destroy();
  OpenRuns().pop_back();
  run_ = nullptr;
  // Only the outermost dialog drops the tasks; an inner one leaves them for the runs still open.
  if (OpenRuns().empty()) backend.DropTasks();
  return run.Result();
}

void Dialog::EndDialog(int result) {
  if (run_) run_->End(result);
}

Window* Dialog::GetDlgItem(int id) const { return root_ ? root_->FindChild(id) : nullptr; }

void Dialog::SetDlgItemText(int id, std::string_view text) {
  if (Window* w = GetDlgItem(id)) w->SetText(text);
}

std::string Dialog::GetDlgItemText(int id, size_t maxChars) const {
  Window* w = GetDlgItem(id);
  return w ? w->GetText(maxChars) : std::string();
}

void Dialog::CheckDlgButton(int id, int state) {
  if (Window* w = GetDlgItem(id)) w->SetCheck(state);
}

int Dialog::IsDlgButtonChecked(int id) const {
  Window* w = GetDlgItem(id);
  return w ? w->CheckState() : 0;
}

void Dialog::EnableDlgItem(int id, bool enable) {
  if (Window* w = GetDlgItem(id)) w->Enable(enable);
}

void Dialog::ShowDlgItem(int id, bool show) {
  if (Window* w = GetDlgItem(id)) w->Show(show);
}

bool Dialog::UpdateData(bool save) {
  if (!root_) return false;
  DataExchange dx(*this, save);
  DoDataExchange(dx);
  return true;
}

int Dialog::MessageBox(std::string_view text, std::string_view caption, unsigned type) {
  return RunMessageBox(this, text, caption, type);
}

int MessageBox(std::string_view text, std::string_view caption, unsigned type) {
  return RunMessageBox(nullptr, text, caption, type);
}

Rect Dialog::MapDialogRect(Rect du) const {
  // With base units 6 x 13, a horizontal 50 becomes 50 * 6 / 4 = 75 and a vertical 14 becomes
  // 22.75, rounded to 23.
  return Rect{MulDiv(du.left, baseUnits_.baseX, 4), MulDiv(du.top, baseUnits_.baseY, 8),
              MulDiv(du.right, baseUnits_.baseX, 4), MulDiv(du.bottom, baseUnits_.baseY, 8)};
}

void Dialog::SetClientSize(int width, int height) {
  if (!root_ || width < 0 || height < 0) return;
  Rect r = root_->GetRect();
  root_->SetRect(Rect{r.left, r.top, r.left + width, r.top + height});
}

Window* Dialog::CreateControl(ControlKind kind, int id, std::string_view text, Rect rect, Styles styles) {
  if (!root_ || kind == ControlKind::Dialog) return nullptr;
  auto w = std::make_unique<Window>(kind, id, std::string(text), rect, styles);
  w->SetFont(root_->GetFont());
  return root_->AddChild(std::move(w));
}

bool Dialog::DestroyControl(Window* control) { return root_ && root_->DestroyChild(control); }

void Dialog::ControlAdded(Window* control) {
  // Controls made by Create are not reported here, because run_ is set only afterwards.
  if (run_ && !destroying_) run_->backend().ControlAdded(*run_, *control);
}

void Dialog::ControlDestroying(Window* control) {
  // Walks up from the focused control, so destroying one of its ancestors clears the focus too and
  // leaves no dangling pointer.
  for (Window* w = focus_; w; w = w->Parent())
    if (w == control) focus_ = nullptr;
}

void Dialog::SetFocus(Window* control) {
  if (control == focus_ || destroying_) return;
  Window* old = focus_;
  // Changed before the notifications, so handlers already see the new focus.
  focus_ = control;
  if (run_) run_->backend().FocusChanged(*run_, control);
  if (old) Notify(old->Id(), Notification::KillFocus);
  // The KillFocus handler may have moved the focus or destroyed the control, so it is compared
  // again before use.
  if (control && focus_ == control) Notify(control->Id(), Notification::SetFocus);
}

Window* Dialog::NextTabStop(Window* from, bool previous) const {
  if (!root_) return nullptr;
  std::vector<Window*> all = root_->Children();
  const size_t n = all.size();
  // Forward, n - 1 makes the first step land on 0; backward, 0 makes it land on n - 1. With no
  // children the value is never used.
  size_t at = previous ? 0 : n - 1;  // without `from`, the first stop (or the last one)
  for (size_t i = 0; i < n; ++i)
    if (all[i] == from) at = i;
  // Running k up to n tries the starting control last, so a lone tab stop finds itself.
  for (size_t k = 1; k <= n; ++k) {
    Window* w = all[(previous ? at + n - k : at + k) % n];
    if (CanTakeFocus(*w) && w->IsVisible() && w->IsEnabled() && IsTabStop(*this, *w)) return w;
  }
  return nullptr;
}

std::vector<Window*> Dialog::GroupOf(Window* control) const {
  if (!root_) return {};
  std::vector<Window*> all = root_->Children();
  size_t at = 0;
  while (at < all.size() && all[at] != control) ++at;
  if (at == all.size()) return {};
  // With group starts at 0 and 3 among five controls, control 1 yields 0 to 2 and control 3 yields
  // 3 to 4.
  size_t first = at, end = at + 1;
  while (first > 0 && !(all[first]->Style() & style::kGroup)) --first;
  while (end < all.size() && !(all[end]->Style() & style::kGroup)) ++end;
  return std::vector<Window*>(all.begin() + static_cast<std::ptrdiff_t>(first),
                              all.begin() + static_cast<std::ptrdiff_t>(end));
}

int Dialog::DefaultId() const {
  // A focused push button takes Enter ahead of the one styled as default.
  if (focus_ && focus_->Kind() == ControlKind::PushButton) return focus_->Id();
  if (root_)
    for (Window* w : root_->Children())
      if (w->Kind() == ControlKind::PushButton && (w->Style() & style::kDefault)) return w->Id();
  return IDOK;
}

void Dialog::Notify(int id, Notification code) {
  // Controls without an id share -1, so they cannot be told apart and send nothing.
  if (!run_ || destroying_ || id == -1) return;
  if (code == Notification::Clicked) {
    if (Window* w = GetDlgItem(id)) {
      // State changes before OnCommand, so a click handler reads the new value.
      if (w->Kind() == ControlKind::CheckBox) w->SetCheck(w->IsChecked() ? 0 : 1);
      if (w->Kind() == ControlKind::RadioButton)
        for (Window* other : GroupOf(w))
          if (other->Kind() == ControlKind::RadioButton) other->SetCheck(other == w ? 1 : 0);
    }
  }
  Guarded([&] { OnCommand(id, code); });
}

void Dialog::On(int id, Notification code, Handler handler) { handlers_[{id, code}] = std::move(handler); }

void Dialog::OnOK() {
  // An exception from DoDataExchange skips EndDialog(IDOK) and, when the click came through
  // Notify, ends the run with -1.
  if (UpdateData(true)) EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

bool Dialog::OnCommand(int id, Notification code) {
  auto it = handlers_.find({id, code});
  if (it != handlers_.end() && it->second) {
    // Calling a copy keeps the running function alive if its map entry is overwritten.
    Handler handler = it->second;  // a handler may replace itself
    handler();
    return true;
  }
  // Only clicks have default actions; other notifications without a handler count as unhandled.
  if (code != Notification::Clicked) return false;
  if (id == IDOK) {
    OnOK();
    return true;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return true;
  }
  return false;
}

}  // namespace ui
