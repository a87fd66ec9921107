// URL parsing, and the check that an output path names a local file. On Windows the system's
// URL functions canonicalise and split the text: a drive letter ("C:\x") or a UNC name is an
// ordinary path, a file URL's path is the system's path ("C:\x"). On Linux a small parser of
// our own stands in for them, as follows.
//
// Text that starts with a scheme ("x:", RFC 3986: a letter, then letters, digits, "+", "-",
// ".") is a URL, so "C:\x" and "a:b/c.mp4" are URLs of schemes "c" and "a" (write "./a:b/c.mp4"
// for such a relative path). Anything else is an ordinary path of the file scheme. Text that
// does not parse: empty or blank text, control characters, an empty scheme ("::"), a scheme
// followed by "//" without its colon ("http//x"), a bad or zero percent escape in a URL, and a
// file URL without an absolute path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/api.h"

namespace platform {

struct Url {
  std::string scheme;  // lower case; "file" for an ordinary path
  std::string host;    // lower case; empty for an ordinary path and for file://localhost/
  std::string path;    // percent escapes decoded (URLs only), "." and ".." segments resolved
};

// Canonicalises and splits the text; absent when it does not parse.
QUARN_PLATFORM_API std::optional<Url> ParseUrl(std::string_view text);

// Whether the text names a file of this machine: an ordinary absolute or relative path, or a
// file URL without a host (or with "localhost"). Other schemes and unparsable text are refused.
QUARN_PLATFORM_API bool IsLocalFilePath(const char* text);

// The path in the file system that such text names (the text itself for an ordinary path, the
// decoded path of a file URL); absent when IsLocalFilePath refuses it.
QUARN_PLATFORM_API std::optional<std::string> LocalFilePath(const char* text);

}  // namespace platform
