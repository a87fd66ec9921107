// Internal: whether the FLTK back end can open a display here.
#pragma once

namespace ui {

/// True when DISPLAY names an X display that can be opened (or FLTK already has one).
bool DisplayAvailable();

}  // namespace ui
