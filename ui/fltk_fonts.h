// Internal: the FLTK faces dialog texts are drawn with. A face holds the glyphs of a few
// scripts only, so it follows the process's ANSI code page.
#pragma once

#include <FL/Enumerations.H>

#include "ui/types.h"

namespace ui::fltk {

/// The face (regular or bold) for a dialog font in the current ANSI code page: the sans-serif
/// face fontconfig prefers for the code page's language.
Fl_Font FaceFor(const Font& font);

}  // namespace ui::fltk
