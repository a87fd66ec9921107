// Choosing the back end that shows dialogs: FLTK when a display can be opened, headless
// otherwise. QUARN_UI=headless (or fltk) in the environment forces one.
#pragma once

#include "ui/api.h"

namespace ui {

enum class BackendKind { Headless, Fltk };

/// The back end the next modal run uses.
QUARN_UI_API BackendKind CurrentBackend();
/// Forces a back end for this process (tests); overrides the environment.
QUARN_UI_API void ForceBackend(BackendKind kind);

}  // namespace ui
