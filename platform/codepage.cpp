#include "platform/codepage.h"

#include <algorithm>
#include <atomic>

#include "platform/codepage_system.h"
#include "platform/last_error.h"

namespace platform {
namespace {

constexpr uint32_t kCodePages[] = {874,  932,  936,  949,  950,  1250, 1251,         1252,
                                   1253, 1254, 1255, 1256, 1257, 1258, kCodePageUtf8};

// 0: not set yet, the system's default applies.
std::atomic<uint32_t> ansiCodePage{0};

}  // namespace

// Replaces byte by byte, so the length stays the same; the last error is set even if nothing was
// replaced.
std::string AsciiOnly(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  SetLastError(kErrorInvalidParameter);
  return out;
}

// Needs at least one readable byte. E2 82 41 gives 2: the lead wants 3, but 41 is no continuation
// byte.
size_t BadUtf8Length(const char* at, size_t left) {
  const auto lead = static_cast<unsigned char>(*at);
  const size_t wanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  size_t length = 1;
  while (length < wanted && length < left && (static_cast<unsigned char>(at[length]) & 0xC0) == 0x80)
    ++length;
  return length;
}

bool IsSupportedCodePage(uint32_t codePage) {
  return std::find(std::begin(kCodePages), std::end(kCodePages), codePage) != std::end(kCodePages);
}

// Until a page is set, the system is asked anew on each call.
uint32_t GetAnsiCodePage() {
  if (const uint32_t set = ansiCodePage.load()) return set;
  const uint32_t system = system::DefaultAnsiCodePage();
  return IsSupportedCodePage(system) ? system : kCodePageWestern;
}

bool SetAnsiCodePage(uint32_t codePage) {
  if (!IsSupportedCodePage(codePage)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  ansiCodePage.store(codePage);
  return true;
}

std::string AnsiToUtf8(std::string_view text, uint32_t codePage) {
  return IsSupportedCodePage(codePage) ? system::AnsiToUtf8(text, codePage) : AsciiOnly(text);
}

std::string Utf8ToAnsi(std::string_view text, uint32_t codePage) {
  return IsSupportedCodePage(codePage) ? system::Utf8ToAnsi(text, codePage) : AsciiOnly(text);
}

std::string CharactersNotIn(std::string_view text, uint32_t codePage) {
  std::string lost;
  for (size_t at = 0; at < text.size();) {
    const size_t length = BadUtf8Length(text.data() + at, text.size() - at);
    const std::string_view character = text.substr(at, length);
    at += length;
    if (static_cast<unsigned char>(character[0]) < 0x80) continue;
    if (AnsiToUtf8(Utf8ToAnsi(character, codePage), codePage) == character) continue;
    if (lost.find(character) == std::string::npos) lost += character;
  }
  return lost;
}

}  // namespace platform
