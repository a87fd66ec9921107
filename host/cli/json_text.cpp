/*
 * Writes JSON compactly; the replace handler keeps dump from throwing on invalid UTF-8.
 */
#include "host/cli/json_text.h"

namespace host {

std::string DumpJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace host
