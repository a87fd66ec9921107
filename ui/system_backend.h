// Internal: the back end that shows real windows on this system, FLTK on Linux and the
// Win32 dialog manager on Windows; each lives in its own file, chosen by the build.
#pragma once

#include "ui/backend.h"

namespace ui {

class Backend;

/// True when real windows can be shown: an X display that opens (or FLTK already has one),
/// or a Windows desktop.
bool DisplayAvailable();
/// Fltk or Win32.
BackendKind SystemBackendKind();
Backend& SystemBackend();

}  // namespace ui
