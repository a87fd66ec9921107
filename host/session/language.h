// The user's locale as a host reports it: a Windows language identifier for IHostLanguage,
// and the ANSI code page that a Windows system of that language uses.
#pragma once

#include <cstdint>
#include <string>

namespace host {

struct HostLanguage {
  uint32_t languageId;  // e.g. 0x0407 German
  uint32_t codePage;    // e.g. 1252
};

/// From a locale name such as "de_DE.UTF-8", "ru_RU", "pt_BR", "C"; English for unknown ones.
HostLanguage LanguageFromLocale(const std::string& locale);
/// The locale of the environment: LC_ALL, else LC_MESSAGES, else LANG.
std::string EnvironmentLocale();

/// Whether a locale name's character set is UTF-8 ("C.UTF-8", "de_DE.utf8").
bool LocaleIsUtf8(const std::string& locale);
/// The locale of the environment's character set: LC_ALL, else LC_CTYPE, else LANG.
std::string EnvironmentCharsetLocale();
/// The process code page a host on this locale uses: UTF-8 where the terminal and the command
/// line are, else the ANSI code page of the language of `language`.
uint32_t LocaleCodePage(const std::string& charsetLocale, const HostLanguage& language);

}  // namespace host
