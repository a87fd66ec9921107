// The process's ANSI code page, in which 8-bit texts of the binary interfaces and of dialogs
// are written, and conversion between an ANSI code page and UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/api.h"

namespace platform {

inline constexpr uint32_t kCodePageWestern = 1252;
inline constexpr uint32_t kCodePageUtf8 = 65001;

// Whether texts in this code page can be converted here (1250 to 1258, 874, 932, 936, 949,
// 950, 65001).
QUARN_PLATFORM_API bool IsSupportedCodePage(uint32_t codePage);

// Process-wide; 1252 until set. Setting an unsupported code page fails (kErrorInvalidParameter)
// and keeps the current one.
QUARN_PLATFORM_API uint32_t GetAnsiCodePage();
QUARN_PLATFORM_API bool SetAnsiCodePage(uint32_t codePage);

// Characters that have no counterpart, and bytes that are no character, become '?'. An
// unsupported code page keeps ASCII and turns every other byte into '?'.
QUARN_PLATFORM_API std::string AnsiToUtf8(std::string_view text, uint32_t codePage);
QUARN_PLATFORM_API std::string Utf8ToAnsi(std::string_view text, uint32_t codePage);

}  // namespace platform
