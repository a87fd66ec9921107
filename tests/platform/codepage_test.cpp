#include "platform/codepage.h"

#include <gtest/gtest.h>

#include "platform/last_error.h"
#include "platform/utf8_text.h"

namespace platform {
namespace {

TEST(CodePage, RoundTripsThroughUtf8) {
  struct Case {
    uint32_t codePage;
    // A hex escape takes in every hex digit that follows, so a literal is split where the next
    // letter is one, as between \xDF and "en".
    std::string ansi;
    std::string utf8;
  };
  const Case cases[] = {
      {1252,
       "Schlie\xDF"
       "en \x80",
       "Schlie\xC3\x9F"
       "en \xE2\x82\xAC"},                             // Schließen €
      {1250, "Zav\xF8\xEDt", "Zav\xC5\x99\xC3\xADt"},  // Zavřít
      {1251, "\xC7\xE0\xEA\xF0\xFB\xF2\xFC",
       "\xD0\x97\xD0\xB0\xD0\xBA\xD1\x80\xD1\x8B\xD1\x82\xD1\x8C"},  // Закрыть
      {1253, "\xCA\xEB\xE5\xDF\xF3\xE9\xEC\xEF",
       "\xCE\x9A\xCE\xBB\xCE\xB5\xCE\xAF\xCF\x83\xCE\xB9\xCE\xBC\xCE\xBF"},       // Κλείσιμο
      {932, "\x95\xC2\x82\xB6\x82\xE9", "\xE9\x96\x89\xE3\x81\x98\xE3\x82\x8B"},  // 閉じる
      {949, "\xB4\xDD\xB1\xE2", "\xEB\x8B\xAB\xEA\xB8\xB0"},                      // 닫기
      {936, "\xB9\xD8\xB1\xD5", "\xE5\x85\xB3\xE9\x97\xAD"},                      // 关闭
      {950, "\xC3\xF6\xB3\xAC", "\xE9\x97\x9C\xE9\x96\x89"},                      // 關閉
      {932, "C:\\x", "C:\\x"},                                                    // backslash stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(AnsiToUtf8(c.ansi, c.codePage), c.utf8);
    EXPECT_EQ(Utf8ToAnsi(c.utf8, c.codePage), c.ansi);
  }
}

// A question mark stands for a character or a broken sequence, not for a byte: the four-byte note
// gives one, and so do the two bytes of the cut-off E2 82.
TEST(CodePage, WhatCannotBeConvertedBecomesQuestionMarks) {
  // Cyrillic and a musical note have no place in 1252; a bad UTF-8 byte is no character.
  EXPECT_EQ(Utf8ToAnsi("a\xD0\x97"
                       "b\xF0\x9F\x8E\xB5"
                       "c\xFF"
                       "d\xE2\x82",
                       1252),
            "a?b?c?d?");
  EXPECT_EQ(Utf8ToAnsi("x\xE2"
                       "A",
                       1252),
            "x?A");                              // a cut-off sequence does not swallow the next letter
  EXPECT_EQ(AnsiToUtf8("a\x81z", 1252), "a?z");  // 0x81 is unassigned in 1252
  EXPECT_EQ(AnsiToUtf8("\x95", 932), "?");       // a lead byte without its trail byte
  SetLastError(0);
  // With an unknown code page ASCII still comes through, other bytes become question marks, and
  // the last error tells the caller why.
  EXPECT_EQ(AnsiToUtf8("ab\xE9", 12345), "ab?");
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

// What a tag loses on its way through a code page, named before anything is stored.
TEST(CodePage, CharactersNotInNamesWhatIsLost) {
  // "Café 東京 Москва 🎵 東": accents, CJK, Cyrillic and an emoji.
  const std::string mixed =
      "Caf\xC3\xA9 \xE6\x9D\xB1\xE4\xBA\xAC \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 "
      "\xF0\x9F\x8E\xB5 \xE6\x9D\xB1";
  struct Case {
    uint32_t codePage;
    std::string lost;
  };
  const Case cases[] = {
      {kCodePageUtf8, ""},
      {1252, "\xE6\x9D\xB1\xE4\xBA\xAC\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\xF0\x9F\x8E\xB5"},
      {1251, "\xC3\xA9\xE6\x9D\xB1\xE4\xBA\xAC\xF0\x9F\x8E\xB5"},
      {932, "\xC3\xA9\xF0\x9F\x8E\xB5"},  // 932 holds the Cyrillic letters, not é
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(CharactersNotIn(mixed, c.codePage), c.lost);
  }
  EXPECT_EQ(Utf8ToAnsi(mixed, kCodePageUtf8), mixed);  // UTF-8 as the code page changes nothing
  EXPECT_EQ(AnsiToUtf8(mixed, kCodePageUtf8), mixed);
  EXPECT_EQ(CharactersNotIn("plain ?", 1252), "");
  EXPECT_EQ(CharactersNotIn("a\xFF", kCodePageUtf8), "\xFF");  // no character at all
}

TEST(CodePage, ProcessSettingDefaultsToWestern) {
  EXPECT_EQ(GetAnsiCodePage(), 1252u);
  EXPECT_TRUE(SetAnsiCodePage(1251));
  EXPECT_EQ(GetAnsiCodePage(), 1251u);
  EXPECT_FALSE(SetAnsiCodePage(1));
  // The refused value must leave the earlier setting in place.
  EXPECT_EQ(GetAnsiCodePage(), 1251u);
  EXPECT_TRUE(SetAnsiCodePage(1252));
}

TEST(Utf8Text, OnlyWellFormedUtf8IsConverted) {
  struct Case {
    std::string text;
    bool utf8;
  };
  const Case cases[] = {
      {"", true},
      {"Caf\xC3\xA9 Z\xC3\xBCrich", true},
      {"\xE6\x97\xA5\xE6\x9C\xAC", true},  // 日本
      {"\xF0\x9F\x8E\xB5", true},          // a four-byte character
      {"Caf\xE9", false},                  // 1252 bytes
      {"\x93\xFA\x96\x7B", false},         // 932 bytes of 日本
      {"\xC0\xAF", false},                 // an overlong '/'
      {"\xED\xA0\x80", false},             // a surrogate
      {"\xF4\x90\x80\x80", false},         // above U+10FFFF
      {"\xE6\x97", false},                 // cut off
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.utf8) << c.text;

  ASSERT_TRUE(SetAnsiCodePage(1252));
  // Valid UTF-8 is converted: the accented letter becomes E9, and the Cyrillic one has no place in
  // 1252.
  EXPECT_EQ(Utf8OrAnsiToAnsi("Caf\xC3\xA9 \xD0\x97"), "Caf\xE9 ?");
  // A lone E9 is not valid UTF-8, so the text is taken as already being in the code page and comes
  // back unchanged.
  EXPECT_EQ(Utf8OrAnsiToAnsi("Caf\xE9"), "Caf\xE9");
  ASSERT_TRUE(SetAnsiCodePage(932));
  EXPECT_EQ(Utf8OrAnsiToAnsi("\xE6\x97\xA5\xE6\x9C\xAC"), "\x93\xFA\x96\x7B");
  EXPECT_EQ(Utf8OrAnsiToAnsi("\x93\xFA\x96\x7B"), "\x93\xFA\x96\x7B");
  SetAnsiCodePage(kCodePageWestern);
}

}  // namespace
}  // namespace platform
