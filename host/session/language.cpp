/*
 * Turns the POSIX locale variables into a Windows language identifier and a code page. The message
 * locale is meant for LanguageFromLocale, which picks a table row; the character-type locale is
 * meant for LocaleCodePage, where UTF-8 overrides that row's code page. Nothing is cached, so a
 * changed environment shows at the next call.
 */
#include "host/session/language.h"

#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "platform/codepage.h"

namespace host {
namespace {

struct LocaleEntry {
  std::string_view prefix;  // language, or language_TERRITORY (matched first)
  uint32_t languageId;
  uint32_t codePage;
};

// Territory entries come before their language's general entry.
constexpr LocaleEntry kLocales[] = {
    {"en_GB", 0x0809, 1252}, {"en_AU", 0x0C09, 1252}, {"en_CA", 0x1009, 1252}, {"en", 0x0409, 1252},
    {"de_AT", 0x0C07, 1252}, {"de_CH", 0x0807, 1252}, {"de", 0x0407, 1252},    {"fr_CA", 0x0C0C, 1252},
    {"fr_BE", 0x080C, 1252}, {"fr_CH", 0x100C, 1252}, {"fr", 0x040C, 1252},    {"es_MX", 0x080A, 1252},
    {"es", 0x0C0A, 1252},    {"it", 0x0410, 1252},    {"nl_BE", 0x0813, 1252}, {"nl", 0x0413, 1252},
    {"pt_BR", 0x0416, 1252}, {"pt", 0x0816, 1252},    {"sv", 0x041D, 1252},    {"da", 0x0406, 1252},
    {"nb", 0x0414, 1252},    {"no", 0x0414, 1252},    {"fi", 0x040B, 1252},    {"is", 0x040F, 1252},
    {"pl", 0x0415, 1250},    {"cs", 0x0405, 1250},    {"sk", 0x041B, 1250},    {"hu", 0x040E, 1250},
    {"sl", 0x0424, 1250},    {"hr", 0x041A, 1250},    {"ro", 0x0418, 1250},    {"ru", 0x0419, 1251},
    {"uk", 0x0422, 1251},    {"bg", 0x0402, 1251},    {"sr", 0x0C1A, 1251},    {"el", 0x0408, 1253},
    {"tr", 0x041F, 1254},    {"ja", 0x0411, 932},     {"ko", 0x0412, 949},     {"zh_TW", 0x0404, 950},
    {"zh_HK", 0x0C04, 950},  {"zh", 0x0804, 936},
};

constexpr HostLanguage kEnglish{0x0409, 1252};

}  // namespace

HostLanguage LanguageFromLocale(const std::string& locale) {
  const std::string_view name(locale);
  // The first match wins, so row order matters: "de_CH.UTF-8" stops at the de_CH row with 0x0807,
  // while "de_DE.UTF-8" passes de_AT and de_CH and stops at "de", since the next character is '_'.
  // The comparison is case-sensitive.
  for (const auto& e : kLocales) {
    if (name.substr(0, e.prefix.size()) != e.prefix) continue;
    // "de" must not match "def": the prefix ends the name or is followed by a separator.
    const char next = name.size() > e.prefix.size() ? name[e.prefix.size()] : '\0';
    if (next == '\0' || next == '_' || next == '.' || next == '@' || next == '-')
      return {e.languageId, e.codePage};
  }
  return kEnglish;
}

namespace {

std::string FirstSet(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset, and the next name is tried.
    if (value && *value) return value;
  }
  return "C";
}

}  // namespace

std::string EnvironmentLocale() { return FirstSet({"LC_ALL", "LC_MESSAGES", "LANG"}); }

std::string EnvironmentCharsetLocale() { return FirstSet({"LC_ALL", "LC_CTYPE", "LANG"}); }

bool LocaleIsUtf8(const std::string& locale) {
  const size_t dot = locale.find('.');
  if (dot == std::string::npos) return false;
  std::string charset;
  // For "de_DE.UTF-8@euro" the dot is at 5 and '@' at 11, so five characters, "UTF-8", are taken
  // and become "utf8". Without '@' the count is close to npos and substr stops at the end of the
  // name.
  for (char c : locale.substr(dot + 1, locale.find('@', dot) - dot - 1))
    if (c != '-') charset += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return charset == "utf8";
}

uint32_t LocaleCodePage(const std::string& charsetLocale, const HostLanguage& language) {
  return LocaleIsUtf8(charsetLocale) ? platform::kCodePageUtf8 : language.codePage;
}

}  // namespace host
