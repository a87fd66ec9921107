// Choosing the back end that shows dialogs: the system's windows (FLTK on Linux, Win32 on
// Windows) when a display can be opened, headless otherwise. QUARN_UI=headless (or fltk,
// win32: the system's) in the environment forces one.
#pragma once

#include "ui/api.h"

namespace ui {

/// Fltk and Win32 name the system back end of each build; forcing either picks this one's.
enum class BackendKind { Headless, Fltk, Win32 };

/// The back end the next modal run uses.
QUARN_UI_API BackendKind CurrentBackend();
/// Forces a back end for this process (tests); overrides the environment.
QUARN_UI_API void ForceBackend(BackendKind kind);

}  // namespace ui
