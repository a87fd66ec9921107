#include <string>

#include "platform/ascii_text.h"
#include "platform/url.h"
#include "platform/url_system.h"
#include "platform/win32.h"

#include <shlwapi.h>

// The system's URL functions: canonicalise, then split into scheme, host and path.
namespace platform {
namespace {

constexpr DWORD kUrlRoom = 2084;  // the system's longest URL, with room for its zero

std::optional<std::string> Part(const char* url, DWORD part) {
  char buffer[kUrlRoom];
  DWORD size = kUrlRoom;
  if (FAILED(::UrlGetPartA(url, buffer, &size, part, 0))) return std::nullopt;
  return std::string(buffer, size);
}

// "." and ".." resolved the way the system resolves them in paths.
std::optional<std::string> Canonical(const std::string& path) {
  if (path.size() >= MAX_PATH) return path;  // the system's call takes no longer paths
  char buffer[MAX_PATH];
  if (!::PathCanonicalizeA(buffer, path.c_str())) return std::nullopt;
  return std::string(buffer);
}

}  // namespace

std::optional<Url> system::ParseUrl(std::string_view text) {
  const std::string given(text);
  // A drive letter or a UNC name is no URL to the system; neither is any other plain path.
  if (!::PathIsURLA(given.c_str())) {
    auto path = Canonical(given);
    if (!path) return std::nullopt;
    return Url{"file", "", *path};
  }
  char canonical[kUrlRoom];
  DWORD size = kUrlRoom;
  if (FAILED(::UrlCanonicalizeA(given.c_str(), canonical, &size, 0))) return std::nullopt;
  auto scheme = Part(canonical, URL_PART_SCHEME);
  if (!scheme || scheme->empty()) return std::nullopt;
  Url url{ascii::Lowered(*scheme), ascii::Lowered(Part(canonical, URL_PART_HOSTNAME).value_or("")), ""};
  if (url.scheme == "file") {
    if (url.host == "localhost") url.host.clear();
    char path[MAX_PATH];
    DWORD length = MAX_PATH;
    // Decodes the escapes and gives the system's form ("C:\x"); a host gives a UNC name.
    if (FAILED(::PathCreateFromUrlA(canonical, path, &length, 0))) return std::nullopt;
    url.path.assign(path, length);
    if (url.host.empty() && ::PathIsRelativeA(path)) return std::nullopt;
    return url;
  }
  // Other schemes: what follows the authority, as canonicalised.
  std::string_view rest = canonical;
  rest.remove_prefix(scheme->size() + 1);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  url.path = rest;
  return url;
}

}  // namespace platform
