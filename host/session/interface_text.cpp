/*
 * Thin wrappers over the platform converters that move text between UTF-8 and the ANSI code page.
 * They keep no state of their own.
 */
#include "host/session/interface_text.h"

#include "platform/codepage.h"
#include "platform/utf8_text.h"

namespace host {

std::string ToInterfaceText(std::string_view text) { return platform::Utf8OrAnsiToAnsi(text); }

std::string LostInInterfaceText(std::string_view text) {
  if (!platform::IsValidUtf8(text)) return {};  // code-page text already: passed as it is
  return platform::CharactersNotIn(text, platform::GetAnsiCodePage());
}

std::string InterfaceCodePageName() {
  const uint32_t codePage = platform::GetAnsiCodePage();
  return codePage == platform::kCodePageUtf8 ? "UTF-8" : "code page " + std::to_string(codePage);
}

std::string FromInterfaceText(const char* text) {
  // Null is caught here, before the converter sees it.
  return text ? platform::AnsiToUtf8(text, platform::GetAnsiCodePage()) : std::string();
}

}  // namespace host
