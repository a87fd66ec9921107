/*
 * Converts text in both directions through the platform's code page functions, turning a null
 * pointer into an empty string first.
 */
#include "host/interface_text.h"

#include "platform/codepage.h"
#include "platform/utf8_text.h"

namespace host {

std::string ToInterfaceText(std::string_view text) { return platform::Utf8OrAnsiToAnsi(text); }

std::string FromInterfaceText(const char* text) {
  return text ? platform::AnsiToUtf8(text, platform::GetAnsiCodePage()) : std::string();
}

}  // namespace host
