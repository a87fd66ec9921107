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
// Whether the system itself fixes the process's code page (its 8-bit calls read texts in it),
// so that a host must keep to it rather than set another.
QUARN_PLATFORM_API bool SystemFixesAnsiCodePage();

// Characters that have no counterpart, and bytes that are no character, become '?'. An
// unsupported code page keeps ASCII and turns every other byte into '?'.
QUARN_PLATFORM_API std::string AnsiToUtf8(std::string_view text, uint32_t codePage);
QUARN_PLATFORM_API std::string Utf8ToAnsi(std::string_view text, uint32_t codePage);
// The characters of UTF-8 `text` that do not come back unchanged through `codePage`, each
// once, in the order of their first appearance; empty when nothing is lost.
QUARN_PLATFORM_API std::string CharactersNotIn(std::string_view text, uint32_t codePage);

}  // namespace platform
