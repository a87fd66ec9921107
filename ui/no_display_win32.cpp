// The Windows build until its own window back end lands: there is no display to open, so every
// dialog takes the headless back end, which refuses to show it.
#include "ui/fltk_display.h"
#include "ui/modal_run.h"

namespace ui {

bool DisplayAvailable() { return false; }

Backend& FltkBackend() { return HeadlessBackend(); }

}  // namespace ui
