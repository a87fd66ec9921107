/*
 * Screens text ahead of the system's parser, which reads its first character unasked, and builds
 * the local-file test on the parsed result.
 */
#include "platform/url.h"

#include <algorithm>

#include "platform/ascii_text.h"
#include "platform/url_system.h"

namespace platform {

std::optional<Url> ParseUrl(std::string_view text) {
  if (text.find_first_not_of(" \t") == std::string_view::npos) return std::nullopt;
  if (std::any_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7F; }))
    return std::nullopt;
  if (text[0] == ':') return std::nullopt;
  return system::ParseUrl(text);
}

std::optional<std::string> LocalFilePath(const char* text) {
  if (!text) return std::nullopt;
  const auto url = ParseUrl(text);
  if (!url || url->scheme != "file" || !url->host.empty()) return std::nullopt;
  const bool fileUrl = ascii::Lowered(std::string_view(text).substr(0, 5)) == "file:";
  return fileUrl ? url->path : std::string(text);
}

bool IsLocalFilePath(const char* text) { return LocalFilePath(text).has_value(); }

}  // namespace platform
