// Automation: lets a test or a host see the dialogs this process opens and drive them as a
// user would, with either back end. Everything here runs on the UI thread, from inside the
// modal run of the dialog concerned.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/api.h"
#include "ui/dialog.h"
#include "ui/window.h"

namespace ui::automation {

/// The control holding a message box's text, when the box runs as a dialog.
inline constexpr int kMessageBoxTextId = 0xFFFF;

/// A message box about to be shown.
struct MessageBoxInfo {
  Dialog* owner = nullptr;  // null for a box without owner
  std::string caption;
  std::string text;
  unsigned type = 0;  // MB_* buttons and icon
};

/// What a client is called for. Either may be empty.
struct Client {
  /// A dialog has been created and initialised (after OnInitDialog) and is about to run.
  /// The client may read and drive it right away (actions nest: a click that opens another
  /// dialog calls this again for that one before the click returns), post tasks for later,
  /// or leave it to the user. Headless, a dialog still open when the callback and all
  /// posted tasks are done is closed as by its close box (OnCancel).
  std::function<void(Dialog&)> dialogOpened;
  /// A message box is about to be shown. Return the answer (IDOK, IDYES, ...) to close it
  /// at once, or 0 to let it run as a dialog (seen by dialogOpened, and shown for real with
  /// FLTK).
  std::function<int(const MessageBoxInfo&)> messageBox;
};

/// Installs the process's client, replacing any previous one; an empty Client removes it.
QUARN_UI_API void SetClient(Client client);
QUARN_UI_API bool HasClient();

/// Installs a client for the lifetime of the object and restores the previous one after.
class QUARN_UI_API ScopedClient {
 public:
  explicit ScopedClient(Client client);
  ~ScopedClient();
  ScopedClient(const ScopedClient&) = delete;
  ScopedClient& operator=(const ScopedClient&) = delete;

 private:
  Client previous_;
};

/// Runs `task` inside the innermost modal run after about `delayMs` milliseconds (headless:
/// after the tasks posted before it, without waiting).
QUARN_UI_API void Post(std::function<void()> task, int delayMs = 0);

/// The dialogs whose modal runs are in progress, outermost first (message boxes included).
QUARN_UI_API std::vector<Dialog*> OpenDialogs();
/// The first control of the innermost open dialog with this id, or null.
QUARN_UI_API Window* Find(int id);
/// The system's window of a shown dialog or control (its HWND with the Win32 back end), for
/// tools that look at real windows; null headless, with FLTK, or when it is not shown.
QUARN_UI_API void* NativeHandle(const Window* window);

// Acting as a user. Each returns false, doing nothing, when a user could not do it: the
// control is missing, hidden, disabled, of the wrong kind, or its dialog is not running.
// With FLTK the actions go through the widgets and their event handling.

/// Focuses the control and clicks it (radio buttons and check boxes change state first).
QUARN_UI_API bool Click(Window* control);
/// Focuses a combo or list box and picks entry `index`, sending SelChange.
QUARN_UI_API bool Select(Window* control, int index);
/// Focuses an edit and replaces its text by typing `text`: a read-only edit refuses, a
/// digits-only edit drops what is not a digit. Sends Change.
QUARN_UI_API bool Type(Window* edit, std::string_view text);
/// Puts the focus on the control (KillFocus goes to the control that had it).
QUARN_UI_API bool Focus(Window* control);
/// Moves the focus on to the next tab stop, as the Tab key does.
QUARN_UI_API bool PressTab(Dialog& dialog);
/// Enter: a click of the default button's id (IDOK when there is none).
QUARN_UI_API bool PressEnter(Dialog& dialog);
/// Esc: a click of IDCANCEL.
QUARN_UI_API bool PressEscape(Dialog& dialog);
/// Presses keys one after the other as a keyboard user would, each handled before the next:
/// names separated by blanks, such as "Tab Shift+Tab Down Alt+E F4 Alt+Down Home End Space
/// Return Escape", or a single character ("t"). With FLTK they go through its event handling,
/// with Win32 through the dialog manager. False, pressing nothing, for an unknown name or a
/// dialog that is not running.
QUARN_UI_API bool PressKeys(Dialog& dialog, std::string_view keys);
/// Whether a drop-down list shows its list now (never headless).
QUARN_UI_API bool IsListOpen(const Window* comboBox);

}  // namespace ui::automation
