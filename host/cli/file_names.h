// What a file's name says of its format: the extension, the one place it is read.
#pragma once

#include <cctype>
#include <string>

namespace host {

/// The extension of a path's last name in lower case without its dot: "" for none, and for
/// a name whose only dot leads it (".profile").
inline std::string LowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace host
