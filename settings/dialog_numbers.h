// Number conversions the settings dialog and the calculator share: edit texts to numbers and
// back, and the truncating double-to-int casts of their arithmetic, kept defined for any input.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace quarn {

/// The leading decimal number of a text (blanks and a sign allowed in front), as a C
/// integer conversion reads it: 0 for an empty or non-numeric text. Saturates at the int32
/// bounds instead of overflowing.
inline int32_t TextToInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > int64_t{1} << 32) break;  // already beyond every int32
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

/// "%d" of a value. (Not std::to_string: its digit table is a unique symbol, which would keep
/// the plug-in from ever being unloaded.)
inline std::string IntToText(int32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  return text;
}

/// (int) of a double: truncates toward zero; out-of-range values take the nearest bound and
/// NaN gives 0, where a plain cast would be undefined.
inline int32_t TruncToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace quarn
