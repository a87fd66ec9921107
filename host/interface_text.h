// Texts crossing the plug-in's binary interfaces are in the process's ANSI code page; the
// command line, the files libsndfile reads and the terminal speak UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace host {

/// A command-line or input-file text for the plug-in: UTF-8 converted to the code page,
/// other bytes (already code-page text) unchanged.
std::string ToInterfaceText(std::string_view text);
/// A text the plug-in handed out, in UTF-8 for printing; null reads as empty.
std::string FromInterfaceText(const char* text);

}  // namespace host
