/*
 * Splits text into scheme, host and path without any system call. A leading scheme decides the
 * route: without one the whole text is a path, with one the authority is cut off and the remainder
 * decoded. Both routes end by resolving dot segments lexically, so the file need not exist and
 * symbolic links are not followed.
 */
#include <filesystem>

#include "platform/ascii_text.h"
#include "platform/url.h"
#include "platform/url_system.h"

namespace platform {
namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSchemeChar(char c) { return IsAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }
using ascii::HexDigit;
using ascii::Lowered;

std::optional<std::string> PercentDecoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    const int high = i + 1 < s.size() ? HexDigit(s[i + 1]) : -1,
              low = i + 2 < s.size() ? HexDigit(s[i + 2]) : -1;
    // A decoded zero byte would end the path early for C string calls, so "%00" fails like "%G1"
    // or a cut-off "%4".
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    out += static_cast<char>(high << 4 | low);
    i += 2;
  }
  return out;
}

std::string WithoutDotSegments(const std::string& path) {
  if (path.empty()) return path;
  return std::filesystem::path(path).lexically_normal().string();
}

}  // namespace

std::optional<Url> system::ParseUrl(std::string_view text) {
  size_t schemeEnd = 0;
  if (IsAlpha(text[0]))
    while (schemeEnd < text.size() && IsSchemeChar(text[schemeEnd])) ++schemeEnd;
  const bool hasScheme = schemeEnd > 0 && schemeEnd < text.size() && text[schemeEnd] == ':';
  // Escapes stay as they are here: "100%.mp4" is a legal file name.
  if (!hasScheme) {
    if (schemeEnd > 0 && text.substr(schemeEnd, 2) == "//") return std::nullopt;  // "http//x": a colon lost
    return Url{"file", "", WithoutDotSegments(std::string(text))};
  }

  Url url{Lowered(text.substr(0, schemeEnd)), "", ""};
  std::string_view rest = text.substr(schemeEnd + 1);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    // User information goes first; otherwise the port search in "user:pw@host" would stop at the
    // wrong colon.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // A colon with "]" after it belongs to an IPv6 address: "[::1]" stays whole, "[::1]:80" loses
    // ":80".
    if (const size_t colon = authority.rfind(':');
        colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos)
      authority = authority.substr(0, colon);
    url.host = Lowered(authority);
  }
  // Decoding precedes dot resolution, so "%2e%2e" acts as "..".
  auto path = PercentDecoded(rest);
  if (!path) return std::nullopt;
  if (url.scheme == "file") {
    if (path->empty() || (*path)[0] != '/') return std::nullopt;
    if (url.host == "localhost") url.host.clear();
  }
  url.path = WithoutDotSegments(*path);
  return url;
}

}  // namespace platform
