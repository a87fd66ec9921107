#include <iconv.h>

#include <cerrno>
#include <string>

#include "platform/codepage.h"
#include "platform/codepage_system.h"

namespace platform {
namespace {

std::string IconvName(uint32_t codePage) {
  return codePage == kCodePageUtf8 ? "UTF-8" : "CP" + std::to_string(codePage);
}

// Converts through iconv; input that fails is replaced by one '?' per skipped character.
std::string Convert(std::string_view text, const std::string& from, const std::string& to, bool fromUtf8) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == iconv_t(-1)) return AsciiOnly(text);
  std::string out;
  out.reserve(text.size() * 2);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char buffer[256];
  while (inLeft > 0) {
    char* put = buffer;
    size_t room = sizeof buffer;
    const size_t result = iconv(cd, &in, &inLeft, &put, &room);
    out.append(buffer, static_cast<size_t>(put - buffer));
    if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // EILSEQ: no character, or none in the target; EINVAL: cut off at the end.
    const size_t skipped = fromUtf8 ? BadUtf8Length(in, inLeft) : 1;
    in += skipped;
    inLeft -= skipped;
    out += '?';
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  }
  char* put = buffer;
  size_t room = sizeof buffer;
  iconv(cd, nullptr, nullptr, &put, &room);
  out.append(buffer, static_cast<size_t>(put - buffer));
  iconv_close(cd);
  return out;
}

}  // namespace

// The stand-in has no system setting of its own: Western, until the host sets one.
uint32_t system::DefaultAnsiCodePage() { return kCodePageWestern; }

bool SystemFixesAnsiCodePage() { return false; }

std::string system::AnsiToUtf8(std::string_view text, uint32_t codePage) {
  return Convert(text, IconvName(codePage), "UTF-8", codePage == kCodePageUtf8);
}

std::string system::Utf8ToAnsi(std::string_view text, uint32_t codePage) {
  return Convert(text, "UTF-8", IconvName(codePage), true);
}

}  // namespace platform
