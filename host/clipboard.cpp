/*
 * Copies text to the desktop clipboard through FLTK, giving up before FLTK is touched when DISPLAY
 * is unset or empty.
 */
#include "host/clipboard.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdlib>

namespace host {

bool CopyToClipboard(const std::string& text) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  fl_open_display();
  if (!fl_display) return false;
  Fl::copy(text.c_str(), int(text.size()), 1);
  return true;
}

}  // namespace host
