// Internal: window texts are 8-bit ANSI in the process code page; FLTK draws UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace ui {

std::string AnsiToDisplay(std::string_view ansi);
std::string DisplayToAnsi(std::string_view utf8);

}  // namespace ui
