/*
 * Converts window texts to and from UTF-8, reading the ANSI code page anew each call.
 */
#include "ui/text_codec.h"

#include "platform/codepage.h"

namespace ui {

std::string AnsiToDisplay(std::string_view ansi) {
  return platform::AnsiToUtf8(ansi, platform::GetAnsiCodePage());
}

std::string DisplayToAnsi(std::string_view utf8) {
  return platform::Utf8ToAnsi(utf8, platform::GetAnsiCodePage());
}

}  // namespace ui
