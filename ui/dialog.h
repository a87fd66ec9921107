// The modal dialog class: built from a template, it routes control notifications to
// handlers registered by control id, sends Enter and Esc to OnOK and OnCancel, exchanges
// member values with controls, and runs modally until EndDialog.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/api.h"
#include "ui/dialog_template.h"
#include "ui/types.h"
#include "ui/window.h"

namespace ui {

class Backend;
class DialogRun;

/// Copies member values to controls (push) or controls to members (save) in UpdateData.
class QUARN_UI_API DataExchange {
 public:
  DataExchange(Dialog& dialog, bool save) : dialog_(dialog), save_(save) {}
  bool Saving() const { return save_; }
  /// Check state of a button (0 or 1).
  void Check(int id, int& value);
  /// Selection index of a combo or list box (kNoItem for none).
  void Index(int id, int& value);
  /// Window text.
  void Text(int id, std::string& value);

 private:
  Dialog& dialog_;
  bool save_;
};

class QUARN_UI_API Dialog {
 public:
  /// A dialog whose template is resource (type "DIALOG", `templateId`) of the named module.
  Dialog(std::string module, int templateId);
  /// A dialog from a template in hand (tests, message boxes). Picture bitmaps are then
  /// looked up in `module` when one is given.
  explicit Dialog(DialogTemplate tmpl, std::string module = {});
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  /// Creates the window tree, exchanges data (push), calls OnInitDialog, and runs until
  /// EndDialog. Returns the EndDialog result (IDOK, IDCANCEL, ...), or -1 when the dialog
  /// cannot be created: the template is missing or bad, or there is neither a display nor
  /// an automation client to show it to. A handler that throws ends the run with -1.
  int DoModal();
  /// Ends the modal run with `result` once the current handler returns. Works from any
  /// handler of this or a nested dialog and from automation callbacks on the UI thread.
  void EndDialog(int result);
  /// Whether the dialog's window exists: from creation until its modal run has ended.
  bool IsWindow() const { return root_ != nullptr; }

  int TemplateId() const { return templateId_; }
  /// The dialog window (caption text, client rectangle, children), or null when none exists.
  Window* Root() const { return root_.get(); }
  /// The first control with this id, or null.
  Window* GetDlgItem(int id) const;

  // Shorthands for GetDlgItem(id)-> ...; they do nothing (or return empty values) for a
  // missing id.
  void SetDlgItemText(int id, std::string_view text);
  std::string GetDlgItemText(int id, size_t maxChars) const;
  void CheckDlgButton(int id, int state);
  int IsDlgButtonChecked(int id) const;
  void EnableDlgItem(int id, bool enable);
  void ShowDlgItem(int id, bool show);

  /// Runs DoDataExchange: save = true copies controls into members, false the reverse.
  bool UpdateData(bool save);

  /// Modal message box owned by this dialog; returns the button pressed (IDOK, IDYES, ...),
  /// or 0 when it cannot be shown.
  int MessageBox(std::string_view text, std::string_view caption, unsigned type);

  /// Converts a rectangle from the template font's dialog units to pixels.
  Rect MapDialogRect(Rect dialogUnits) const;
  BaseUnits GetBaseUnits() const { return baseUnits_; }
  /// Resizes the dialog window so that its client area is width x height pixels, keeping
  /// its place.
  void SetClientSize(int width, int height);
  /// Creates a control at run time (pixels, client coordinates), appended to the window
  /// list with the dialog font; the dialog owns it until DestroyControl or its end.
  Window* CreateControl(ControlKind kind, int id, std::string_view text, Rect rect, Styles styles);
  bool DestroyControl(Window* control);

  /// Moves the focus (KillFocus to the old control, SetFocus to the new one).
  void SetFocus(Window* control);
  Window* Focus() const { return focus_; }
  /// The control after (or before) `from` in tab order that is visible, enabled and a tab
  /// stop, wrapping around; the first (or last) one without `from`; null when there is none.
  /// A radio group is one stop: its checked button.
  Window* NextTabStop(Window* from, bool previous = false) const;
  /// The controls of the group `control` belongs to, in window order: from the nearest group
  /// start at or before it up to the next group start.
  std::vector<Window*> GroupOf(Window* control) const;
  /// The id Enter sends: the enabled default push button's, else IDOK.
  int DefaultId() const;

  /// Delivers a notification from control `id` as the user's action would. Clicks on
  /// auto radio buttons and check boxes change their check state first.
  void Notify(int id, Notification code);

  /// Handler registry: one handler per (control id, notification); a later one replaces.
  using Handler = std::function<void()>;
  void On(int id, Notification code, Handler handler);

 protected:
  /// Called after the window tree exists and the members were pushed to the controls.
  /// Return true to put the focus on the first tab stop.
  virtual bool OnInitDialog() { return true; }
  virtual void DoDataExchange(DataExchange&) {}
  /// Default: UpdateData(true), then EndDialog(IDOK) when it succeeds.
  virtual void OnOK();
  /// Default: EndDialog(IDCANCEL).
  virtual void OnCancel();
  /// Every notification passes here first. Default: the registered handler; else a click
  /// of IDOK calls OnOK and of IDCANCEL calls OnCancel. Returns whether it was handled.
  virtual bool OnCommand(int id, Notification code);
  /// Called while the window tree still exists, just before it is destroyed.
  virtual void OnDestroy() {}

 private:
  friend class DialogRun;
  friend class Window;
  bool Create(Backend& backend);
  void Destroy();
  void ControlAdded(Window* control);
  void ControlDestroying(Window* control);
  /// Runs `action` and ends the run with -1 if it throws; false then.
  bool Guarded(const std::function<void()>& action);

  std::string module_;
  int templateId_ = 0;
  std::optional<DialogTemplate> template_;
  BaseUnits baseUnits_;
  std::unique_ptr<Window> root_;
  Window* focus_ = nullptr;
  std::map<std::pair<int, Notification>, Handler> handlers_;
  DialogRun* run_ = nullptr;  // the modal run in progress
  bool destroying_ = false;
};

/// A message box without an owner dialog.
QUARN_UI_API int MessageBox(std::string_view text, std::string_view caption, unsigned type);

}  // namespace ui
