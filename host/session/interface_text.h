// Texts crossing the plug-in's binary interfaces are in the process's ANSI code page; the
// command line, the files libsndfile reads and the terminal speak UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace host {

/// A command-line or input-file text for the plug-in: UTF-8 converted to the code page,
/// other bytes (already code-page text) unchanged.
std::string ToInterfaceText(std::string_view text);
/// The characters of a UTF-8 text that ToInterfaceText cannot carry into the code page (they
/// would arrive as '?'); empty when nothing is lost.
std::string LostInInterfaceText(std::string_view text);
/// The process code page, for messages ("code page 1252").
std::string InterfaceCodePageName();
/// A text the plug-in handed out, in UTF-8 for printing; null reads as empty.
std::string FromInterfaceText(const char* text);

}  // namespace host
