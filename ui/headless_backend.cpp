// The headless back end: the window tree alone. The automation client is the only user, so
// a run is the client's callback, then the tasks it posted; a dialog still open after that
// is closed as by its close box.
#include <functional>
#include <map>
#include <utility>

#include "ui/automation.h"
#include "ui/modal_run.h"

namespace ui {
namespace {

class Headless final : public Backend {
 public:
  bool CanShow() override { return automation::HasClient(); }
  bool Open(DialogRun&) override { return true; }

  void Loop(DialogRun& run) override {
    NotifyDialogOpened(run);
    while (!run.Ended() && !tasks_.empty()) {
      auto first = tasks_.begin();
      now_ = first->first.first;
      std::function<void()> task = std::move(first->second);
      tasks_.erase(first);
      try {
        task();
      } catch (...) {
        run.End(-1);
      }
    }
    if (!run.Ended()) run.dialog().Notify(IDCANCEL, Notification::Clicked);
    if (!run.Ended()) run.End(IDCANCEL);
  }

  void Close(DialogRun&) override {}

  void Post(std::function<void()> task, int delayMs) override {
    // Ordered by a virtual clock, so delays order tasks without anyone waiting.
    tasks_.emplace(std::make_pair(now_ + (delayMs > 0 ? delayMs : 0), next_++), std::move(task));
  }

  void DropTasks() override {
    // Taken out before destroying: a task's captures may post again as they go.
    while (!tasks_.empty()) std::exchange(tasks_, {}).clear();
    now_ = 0;
  }

 private:
  std::map<std::pair<long long, long long>, std::function<void()>> tasks_;
  long long now_ = 0;
  long long next_ = 0;
};

}  // namespace

void Backend::Click(Window& control) {
  Dialog& dialog = *control.OwnerDialog();
  dialog.SetFocus(&control);
  dialog.Notify(control.Id(), Notification::Clicked);
}

void Backend::Select(Window& control, int index) {
  Dialog& dialog = *control.OwnerDialog();
  dialog.SetFocus(&control);
  control.SetCurSel(index);
  dialog.Notify(control.Id(), Notification::SelChange);
}

void Backend::Type(Window& edit, const std::string& text) {
  edit.OwnerDialog()->SetFocus(&edit);
  edit.SetText(text);
}

void Backend::Focus(Window& control) { control.OwnerDialog()->SetFocus(&control); }

void Backend::Key(Dialog& dialog, int commandId) { dialog.Notify(commandId, Notification::Clicked); }

Backend& HeadlessBackend() {
  static Headless backend;
  return backend;
}

}  // namespace ui
