#include "platform/codepage.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>

#include "platform/last_error.h"

namespace platform {
namespace {

struct CodePage {
  uint32_t number;
  const char* iconvName;
};
constexpr CodePage kCodePages[] = {
    {874, "CP874"},   {932, "CP932"},   {936, "CP936"},   {949, "CP949"},   {950, "CP950"},
    {1250, "CP1250"}, {1251, "CP1251"}, {1252, "CP1252"}, {1253, "CP1253"}, {1254, "CP1254"},
    {1255, "CP1255"}, {1256, "CP1256"}, {1257, "CP1257"}, {1258, "CP1258"}, {kCodePageUtf8, "UTF-8"},
};

std::atomic<uint32_t> ansiCodePage{kCodePageWestern};

const char* IconvName(uint32_t codePage) {
  for (const CodePage& page : kCodePages)
    if (page.number == codePage) return page.iconvName;
  return nullptr;
}

// How many bytes one bad UTF-8 character spans: its lead byte and the continuation bytes that
// follow it, up to the length the lead byte announces.
size_t BadUtf8Length(const char* at, size_t left) {
  const auto lead = static_cast<unsigned char>(*at);
  const size_t wanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  size_t length = 1;
  while (length < wanted && length < left && (static_cast<unsigned char>(at[length]) & 0xC0) == 0x80) ++length;
  return length;
}

std::string AsciiOnly(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  SetLastError(kErrorInvalidParameter);
  return out;
}

// Converts through iconv; input that fails is replaced by one '?' per skipped character.
std::string Convert(std::string_view text, const char* from, const char* to, bool fromUtf8) {
  iconv_t cd = iconv_open(to, from);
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
    out.append(buffer, size_t(put - buffer));
    if (result != size_t(-1) || errno == E2BIG) continue;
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
  out.append(buffer, size_t(put - buffer));
  iconv_close(cd);
  return out;
}

}  // namespace

bool IsSupportedCodePage(uint32_t codePage) { return IconvName(codePage) != nullptr; }

uint32_t GetAnsiCodePage() { return ansiCodePage.load(); }

bool SetAnsiCodePage(uint32_t codePage) {
  if (!IsSupportedCodePage(codePage)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  ansiCodePage.store(codePage);
  return true;
}

std::string AnsiToUtf8(std::string_view text, uint32_t codePage) {
  const char* name = IconvName(codePage);
  return name ? Convert(text, name, "UTF-8", codePage == kCodePageUtf8) : AsciiOnly(text);
}

std::string Utf8ToAnsi(std::string_view text, uint32_t codePage) {
  const char* name = IconvName(codePage);
  return name ? Convert(text, "UTF-8", name, true) : AsciiOnly(text);
}

}  // namespace platform
