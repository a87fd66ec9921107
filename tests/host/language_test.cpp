#include <gtest/gtest.h>

#include "host/session/language.h"

namespace {

struct Case {
  const char* locale;
  uint32_t languageId;
  uint32_t codePage;
};

// Region matters: de_AT gives 0x0C07, sublanguage 3 above primary language 7, where de_DE gives
// 0x0407. Unknown or empty names fall back to 0x0409 with 1252.
TEST(HostLanguage, LocaleNamesMapToWindowsLanguages) {
  const Case cases[] = {
      {"de_DE.UTF-8", 0x0407, 1252}, {"de_AT", 0x0C07, 1252}, {"ru_RU.UTF-8", 0x0419, 1251},
      {"ja_JP.UTF-8", 0x0411, 932},  {"ko_KR", 0x0412, 949},  {"zh_CN.UTF-8", 0x0804, 936},
      {"zh_TW.Big5", 0x0404, 950},   {"el_GR", 0x0408, 1253}, {"pl_PL", 0x0415, 1250},
      {"pt_BR", 0x0416, 1252},       {"pt_PT", 0x0816, 1252}, {"en_US.UTF-8", 0x0409, 1252},
      {"fr_FR@euro", 0x040C, 1252},  {"uk_UA", 0x0422, 1251}, {"C", 0x0409, 1252},
      {"POSIX", 0x0409, 1252},       {"", 0x0409, 1252},      {"xx_YY", 0x0409, 1252},
      {"def", 0x0409, 1252},  // a language code only counts as a whole word
  };
  for (const auto& c : cases) {
    const auto got = host::LanguageFromLocale(c.locale);
    EXPECT_EQ(got.languageId, c.languageId) << c.locale;
    EXPECT_EQ(got.codePage, c.codePage) << c.locale;
  }
}

// A UTF-8 locale makes UTF-8 the process code page, whatever its language; any other keeps
// the ANSI code page of the language, as a Windows system of that language has.
TEST(HostLanguage, Utf8LocalesUseUtf8AsTheCodePage) {
  const struct {
    const char* locale;
    uint32_t codePage;
  } cases[] = {
      {"C.UTF-8", 65001},    {"de_DE.utf8", 65001}, {"ja_JP.UTF-8@x", 65001},   {"ru_RU.CP1251", 1251},
      {"ru_RU", 1251},       {"C", 1252},           {"de_DE.ISO-8859-1", 1252}, {"zh_TW.Big5", 950},
      {"en_US.UTF8", 65001}, {"ko_KR.EUC-KR", 949},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host::LocaleCodePage(c.locale, host::LanguageFromLocale(c.locale)), c.codePage) << c.locale;
}

TEST(HostLanguage, EnvironmentOrder) {
  setenv("LANG", "ru_RU.UTF-8", 1);
  setenv("LC_MESSAGES", "ja_JP.UTF-8", 1);
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  EXPECT_EQ(host::EnvironmentLocale(), "de_DE.UTF-8");
  unsetenv("LC_ALL");
  EXPECT_EQ(host::EnvironmentLocale(), "ja_JP.UTF-8");
  unsetenv("LC_MESSAGES");
  EXPECT_EQ(host::EnvironmentLocale(), "ru_RU.UTF-8");
  setenv("LC_CTYPE", "C.UTF-8", 1);
  EXPECT_EQ(host::EnvironmentCharsetLocale(), "C.UTF-8");  // the character set has its own
  unsetenv("LC_CTYPE");
  unsetenv("LANG");
  EXPECT_EQ(host::EnvironmentLocale(), "C");
}

}  // namespace
