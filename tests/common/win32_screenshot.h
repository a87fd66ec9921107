// Screenshots of real Win32 windows for the Windows GUI tests: a dialog as the screen shows it,
// frame and caption included, kept as a PNG in <build>/screenshots/.
#pragma once

#include <string>

#include "ui/dialog.h"

namespace ui_test {

/// <build>/screenshots/<name>.png (the folder is made when missing).
std::string ScreenshotPath(const std::string& name);
/// Paints the window (an HWND) and saves what the screen shows of it; false when it is not
/// shown, shows a blank picture, or the file cannot be written.
bool ScreenshotWindow(void* window, const std::string& name);
/// The same for a shown dialog.
bool Screenshot(const ui::Dialog& dialog, const std::string& name);

}  // namespace ui_test
