// Whether bytes are well-formed UTF-8: texts from files and command lines are converted from
// UTF-8 only when they are; other bytes (raw code-page text from older tools) pass unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace platform {

// Shortest forms only, no surrogates, nothing above U+10FFFF.
inline bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t least = 0, value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, least = 0x80, value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, least = 0x800, value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, least = 0x10000, value = lead & 0x07u;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3Fu);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// A text that should be UTF-8, in the process's ANSI code page: well-formed UTF-8 is converted
// (characters the code page lacks become '?'), anything else is taken to be code-page text
// already and kept as it is.
inline std::string Utf8OrAnsiToAnsi(std::string_view text) {
  if (!IsValidUtf8(text)) return std::string(text);
  return Utf8ToAnsi(text, GetAnsiCodePage());
}

}  // namespace platform
