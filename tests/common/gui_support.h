// Helpers for tests that drive dialogs in real FLTK windows: a private Xvfb display for the
// test program (started before its first test, with -noreset, gone when the program ends),
// xdotool scripts run beside the modal loop, and screenshots kept in build/screenshots/.
// Link the quarn-test-gui library; it brings its display with it.
#pragma once

#include <string>
#include <thread>

#include "ui/dialog.h"
#include "ui/window.h"

namespace ui_test {

/// A shell script of xdotool steps, run beside the modal loop so the loop can take the
/// events. Every step must succeed (the script runs under set -e).
/// For the life of a test: dialogs open as real FLTK windows, and a modal run that never
/// ends fails the program after `seconds` rather than hanging it.
class RealWindows {
 public:
  explicit RealWindows(unsigned seconds);
  ~RealWindows();
  RealWindows(const RealWindows&) = delete;
  RealWindows& operator=(const RealWindows&) = delete;
};

class Script {
 public:
  void Start(std::string body);
  /// Waits for the script; true when every step succeeded.
  bool Finish();
  ~Script() { Finish(); }

 private:
  std::thread thread_;
  int status_ = -1;
};

/// Ends the dialog with `result` if it is still open after `ms`: a script that went wrong
/// fails the test instead of leaving the dialog waiting for its user.
void EndIfStillOpen(ui::Dialog& dialog, int ms = 30000, int result = -2);

/// build/screenshots/<name>.png (the folder is made when missing).
std::string ScreenshotPath(const std::string& name);
/// Whether that screenshot exists and holds more than a blank picture would.
bool ScreenshotKept(const std::string& name);

/// Pixels that differ between two regions (window client pixels, of one size) of two
/// screenshots, or -1 when they cannot be compared.
long DifferingPixels(const std::string& shotA, ui::Rect regionA, const std::string& shotB, ui::Rect regionB);
/// Distinct colours within a region of a screenshot: 1 for a blank area, 0 when unreadable.
int ColoursIn(const std::string& shot, ui::Rect region);

// Script steps. FindWindow sets a shell variable ($W unless told otherwise) to the window,
// which the other steps act on.
/// Waits for the visible window whose title matches `titleRegex`, and gives it the input focus.
std::string FindWindow(const std::string& titleRegex, const std::string& var = "W");
/// A left click in the middle of the control (in its top line for a combo box).
std::string ClickAt(const ui::Window* control, const std::string& var = "W");
/// xdotool key names, such as "Tab", "Return", "Escape", "Down Return".
std::string Keys(const std::string& keys);
/// Types the text as key presses; it must not hold a single quote.
std::string Typed(const std::string& text);
/// Replaces the whole text of the edit that has the focus.
std::string Retype(const std::string& text);
/// Saves a PNG of the window as ScreenshotPath(name).
std::string Screenshot(const std::string& name, const std::string& var = "W");
/// Writes the window's title (UTF-8) to the file at `path`.
std::string SaveTitle(const std::string& path, const std::string& var = "W");

}  // namespace ui_test
