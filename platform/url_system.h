// Internal to platform/: the URL parser of each system (url_linux.cpp, url_win32.cpp), given
// text that url.cpp has found neither blank nor holding control characters nor starting with
// a colon.
#pragma once

#include <optional>
#include <string_view>

#include "platform/url.h"

namespace platform::system {

std::optional<Url> ParseUrl(std::string_view text);

}  // namespace platform::system
