// The five tag texts an export writes into the file's metadata (empty: no item), in UTF-8 as
// MP4 files hold them.
#pragma once

#include <new>
#include <string>

#include "platform/codepage.h"
#include "contract/guarded.h"

namespace quarn {

struct TagTexts {
  std::string title;
  std::string artist;
  std::string album;
  std::string year;
  std::string genre;

  /// The host's setters, whose texts are in the process's ANSI code page: an empty or null
  /// text keeps the earlier value, and so does a copy that cannot be allocated.
  void Set(std::string TagTexts::*field, const char* text) noexcept {
    if (!text || !*text) return;
    GuardedRun([&] { this->*field = platform::AnsiToUtf8(text, platform::GetAnsiCodePage()); });
  }
};

}  // namespace quarn
