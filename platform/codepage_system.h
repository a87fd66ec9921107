// Internal to platform/: the conversions each system implements (codepage_linux.cpp,
// codepage_win32.cpp) for the code pages codepage.cpp lets through, and what they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::system {

// The process's ANSI code page before anything sets it.
uint32_t DefaultAnsiCodePage();
// The code page is supported here. Failures become '?' as platform/codepage.h says.
std::string AnsiToUtf8(std::string_view text, uint32_t codePage);
std::string Utf8ToAnsi(std::string_view text, uint32_t codePage);

}  // namespace platform::system

namespace platform {

// How many bytes one bad UTF-8 character at `at` spans: its lead byte and the continuation
// bytes that follow it, up to the length the lead byte announces.
size_t BadUtf8Length(const char* at, size_t left);
// ASCII kept, every other byte '?', and kErrorInvalidParameter: what a code page that cannot
// be converted gives.
std::string AsciiOnly(std::string_view text);

}  // namespace platform
