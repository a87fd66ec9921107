#include <string>

#include "platform/codepage.h"
#include "platform/codepage_system.h"
#include "platform/win32.h"

// Through the system's tables, one character at a time, so that each character without a
// counterpart, and each byte sequence that is none, becomes exactly one '?'.
namespace platform {
namespace {

// A character as UTF-16; empty when the bytes are none in the code page.
std::wstring Wide(std::string_view bytes, uint32_t codePage) {
  wchar_t wide[4];
  const int length = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                           static_cast<int>(bytes.size()), wide, 4);
  return std::wstring(wide, length > 0 ? static_cast<size_t>(length) : 0);
}

// The UTF-16 character in the code page; empty when it has no place there (no best fit:
// a look-alike would change the text).
std::string Narrow(const std::wstring& wide, uint32_t codePage) {
  char bytes[8];
  BOOL usedDefault = FALSE;
  const bool utf8 = codePage == kCodePageUtf8;
  const int length = ::WideCharToMultiByte(codePage, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide.data(),
                                           static_cast<int>(wide.size()), bytes, sizeof bytes, nullptr,
                                           utf8 ? nullptr : &usedDefault);
  if (length <= 0 || usedDefault) return {};
  return std::string(bytes, static_cast<size_t>(length));
}

// The length of the UTF-8 character at `at`, or 0 when it is none.
size_t Utf8Length(std::string_view text, size_t at) {
  const size_t length = BadUtf8Length(text.data() + at, text.size() - at);
  return Wide(text.substr(at, length), kCodePageUtf8).empty() ? 0 : length;
}

}  // namespace

// The active code page: the system's, or UTF-8 where the program's manifest asks for it and
// the system honours that.
uint32_t system::DefaultAnsiCodePage() { return ::GetACP(); }

bool SystemFixesAnsiCodePage() { return true; }

std::string system::AnsiToUtf8(std::string_view text, uint32_t codePage) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    size_t length = 1;
    std::wstring wide;
    if (codePage == kCodePageUtf8) {
      length = Utf8Length(text, at);
      if (length > 0) wide = Wide(text.substr(at, length), codePage);
      else length = BadUtf8Length(text.data() + at, text.size() - at);
    } else {
      if (::IsDBCSLeadByteEx(codePage, byte)) length = at + 1 < text.size() ? 2 : 1;
      wide = Wide(text.substr(at, length), codePage);
      // The tables give the unassigned bytes of a code page (0x81 in 1252) control codes.
      if (byte >= 0x80 && wide.size() == 1 && wide[0] >= 0x80 && wide[0] <= 0x9F) wide.clear();
    }
    const std::string utf8 = wide.empty() ? std::string() : Narrow(wide, kCodePageUtf8);
    out += utf8.empty() ? "?" : utf8;
    at += length;
  }
  return out;
}

std::string system::Utf8ToAnsi(std::string_view text, uint32_t codePage) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8Length(text, at);
    if (length == 0) {
      out += '?';
      at += BadUtf8Length(text.data() + at, text.size() - at);
      continue;
    }
    const std::string bytes = Narrow(Wide(text.substr(at, length), kCodePageUtf8), codePage);
    out += bytes.empty() ? "?" : bytes;
    at += length;
  }
  return out;
}

}  // namespace platform
