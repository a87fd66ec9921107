// The JSON that --json prints, through the JSON library: one object per line.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace host {

using Json = nlohmann::ordered_json;  // members in the order they are added

/// One line of JSON; bytes that are no UTF-8 (a path from another system) become U+FFFD.
std::string DumpJson(const Json& value);

}  // namespace host
