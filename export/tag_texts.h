// The five tag texts an export writes into the file's metadata (empty: no item).
#pragma once

#include <new>
#include <string>

namespace quarn {

struct TagTexts {
  std::string title;
  std::string artist;
  std::string album;
  std::string year;
  std::string genre;

  /// The host's setters: an empty or null text keeps the earlier value, and so does a copy
  /// that cannot be allocated.
  void Set(std::string TagTexts::*field, const char* text) noexcept {
    if (!text || !*text) return;
    try {
      this->*field = text;
    } catch (const std::bad_alloc&) {
    }
  }
};

}  // namespace quarn
