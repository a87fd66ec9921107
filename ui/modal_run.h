// Internal: a modal run in progress and the back ends that carry it out.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/automation.h"
#include "ui/backend.h"
#include "ui/dialog.h"
#include "ui/keyboard.h"

namespace ui {

class Backend;

class DialogRun {
 public:
  DialogRun(Dialog& dialog, Backend& backend) : dialog_(dialog), backend_(backend) {}
  Dialog& dialog() const { return dialog_; }
  Backend& backend() const { return backend_; }
  bool Ended() const { return ended_; }
  int Result() const { return result_; }
  /// Also from another thread (a host ending a details dialog): the flags are atomic, and
  /// the Win32 back end looks at them on a timer as well as after every message.
  void End(int result) {
    result_ = result;
    ended_ = true;
  }
  /// Back-end data for this run (the FLTK window).
  void* data = nullptr;

  static DialogRun* Of(const Dialog& dialog) { return dialog.run_; }

 private:
  Dialog& dialog_;
  Backend& backend_;
  std::atomic<bool> ended_ = false;
  std::atomic<int> result_ = -1;
};

/// The runs in progress, outermost first.
std::vector<DialogRun*>& OpenRuns();

/// What a back end does for a modal run. The user actions default to acting on the window
/// tree directly, which is all the headless back end does.
class Backend {
 public:
  virtual ~Backend() = default;
  /// Whether a dialog can be shown at all now.
  virtual bool CanShow() = 0;
  /// Shows the dialog; false when it cannot be (the run then fails).
  virtual bool Open(DialogRun& run) = 0;
  /// Delivers events until the run has ended.
  virtual void Loop(DialogRun& run) = 0;
  /// Takes the dialog down (its window tree still exists).
  virtual void Close(DialogRun& run) = 0;
  /// A control was created at run time.
  virtual void ControlAdded(DialogRun&, Window&) {}
  /// A focus change made by code; the widgets follow.
  virtual void FocusChanged(DialogRun&, Window*) {}
  virtual void Post(std::function<void()> task, int delayMs) = 0;
  /// The base units of a template font; a back end that draws with the system's fonts
  /// measures them.
  virtual BaseUnits UnitsOf(const Font& font) { return BaseUnitsOf(font); }
  /// Shows a message box of the system's own and returns the button pressed (0 when it
  /// cannot be shown); -1 when this back end runs message boxes as dialogs.
  virtual int SystemMessageBox(Dialog* /*owner*/, std::string_view /*text*/, std::string_view /*caption*/,
                               unsigned /*type*/) {
    return -1;
  }
  /// Drops tasks still pending when the outermost run ends.
  virtual void DropTasks() = 0;

  virtual void Click(Window& control);
  virtual void Select(Window& control, int index);
  virtual void Type(Window& edit, const std::string& text);
  virtual void Focus(Window& control);
  virtual void Key(Dialog& dialog, int commandId);
  /// A key as the keyboard sends it, through the system's handling where there is one.
  virtual void PressKey(Dialog& dialog, const KeyStroke& key) { HandleDialogKey(dialog, key); }
  /// Opens a drop-down list's list (F4, Alt+Down); headless there is no list to open.
  virtual void OpenList(Window&) {}
  virtual bool IsListOpen(const Window&) { return false; }
};

Backend& HeadlessBackend();
/// The back end of CurrentBackend().
Backend& SelectedBackend();

namespace automation {
const Client& CurrentClient();
}

/// Calls the automation client's dialogOpened, if there is one.
void NotifyDialogOpened(DialogRun& run);

}  // namespace ui
