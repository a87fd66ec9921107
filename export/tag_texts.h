// The five tag texts an export writes into the file's metadata (empty: no item).
#pragma once

#include <string>

namespace quarn {

struct TagTexts {
  std::string title;
  std::string artist;
  std::string album;
  std::string year;
  std::string genre;

  /// The host's setters: an empty or null text keeps the earlier value.
  void Set(std::string TagTexts::*field, const char* text) {
    if (text && *text) this->*field = text;
  }
};

}  // namespace quarn
