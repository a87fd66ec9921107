// The dialog template text format: what it accepts, what it refuses, and the round trip.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ui/dialog_template.h"

namespace {

// Just the size line, without which the parser refuses a text. The oversized text further down
// starts with it, so that a missing size cannot be the reason for that refusal.
constexpr const char* kMinimal = "DIALOG 10 20\n";

TEST(DialogTemplate, ReadsEveryPart) {
  // The raw string begins with a line break, so this also checks that a blank first line does no
  // harm.
  auto t = ui::ParseDialogTemplate(R"(
# a comment, then the parts in any order
CAPTION "  Two \"quoted\"\tblanks\\"
DIALOG 256 110
FONT 9 "Some Face"
STYLE caption popup
CONTROL combobox 5007 "" 228 53 100 155 sort tabstop vscroll
ITEM "Tape :: Lowest"
ITEM "Radio # not a comment"
CONTROL edit 5013 "" 228 74 100 12 digits border disabled hidden   # trailing comment
CONTROL picture - "" 12 12 94 41 image=5006
CONTROL defbutton 1 "OK" 268 232 50 14
)");
  ASSERT_TRUE(t);
  // The raw string hands the backslashes over untouched: it is the parser that turns each escape
  // into one character and keeps the leading blanks inside the quotes.
  EXPECT_EQ(t->caption, "  Two \"quoted\"\tblanks\\");
  EXPECT_EQ(t->width, 256);
  EXPECT_EQ(t->height, 110);
  EXPECT_EQ(t->font, (ui::Font{"Some Face", 9}));
  EXPECT_EQ(t->styles, ui::style::kCaption | ui::style::kPopup);
  // A wrong count has to stop the test, because the lines below index the vector. The two ITEM
  // lines do not count: they go to the combo box before them.
  ASSERT_EQ(t->controls.size(), 4u);
  const ui::ControlTemplate& combo = t->controls[0];
  EXPECT_EQ(combo.kind, ui::ControlKind::ComboBox);
  EXPECT_EQ(combo.id, 5007);
  EXPECT_EQ(combo.items, (std::vector<std::string>{"Tape :: Lowest", "Radio # not a comment"}));
  // No word in the text asks for kVisible. A control has it unless its line says hidden, which is
  // why the edit below lacks it.
  EXPECT_EQ(combo.styles,
            ui::style::kVisible | ui::style::kSorted | ui::style::kTabStop | ui::style::kVScroll);
  const ui::ControlTemplate& edit = t->controls[1];
  EXPECT_EQ(edit.styles, ui::style::kDigitsOnly | ui::style::kBorder | ui::style::kDisabled);
  // A dash in place of the id reads as -1.
  EXPECT_EQ(t->controls[2].id, -1);
  EXPECT_EQ(t->controls[2].imageId, 5006);
  EXPECT_EQ(t->controls[3].styles, ui::style::kVisible | ui::style::kDefault);
  EXPECT_EQ((std::vector<int>{combo.x, combo.y, combo.width, combo.height}),
            (std::vector<int>{228, 53, 100, 155}));
}

TEST(DialogTemplate, RefusesDamagedText) {
  struct Case {
    const char* name;
    // A std::string rather than a C string, because the binary case holds a zero byte and needs
    // its length given: 11 characters for the size line, 3 odd bytes and 7 for CONTROL make 21.
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no size", "CAPTION \"x\"\n"},
      {"two sizes", "DIALOG 1 1\nDIALOG 2 2\n"},
      {"zero width", "DIALOG 0 10\n"},
      {"size not a number", "DIALOG 1x 10\n"},
      {"size overflows", "DIALOG 99999999999999999999 10\n"},
      {"unterminated string", "DIALOG 1 1\nCAPTION \"open\n"},
      {"unknown escape", "DIALOG 1 1\nCAPTION \"\\q\"\n"},
      {"backslash at the end", "DIALOG 1 1\nCAPTION \"\\"},
      {"unknown keyword", "DIALOG 1 1\nBUTTON 1\n"},
      {"unknown kind", "DIALOG 1 1\nCONTROL slider 1 \"\" 0 0 1 1\n"},
      {"short control", "DIALOG 1 1\nCONTROL edit 1 \"\" 0 0 1\n"},
      {"bare control text", "DIALOG 1 1\nCONTROL edit 1 text 0 0 1 1\n"},
      {"negative width", "DIALOG 1 1\nCONTROL edit 1 \"\" 0 0 -1 1\n"},
      {"id too large", "DIALOG 1 1\nCONTROL edit 65536 \"\" 0 0 1 1\n"},
      {"unknown flag", "DIALOG 1 1\nCONTROL edit 1 \"\" 0 0 1 1 sparkly\n"},
      {"bad image id", "DIALOG 1 1\nCONTROL picture - \"\" 0 0 1 1 image=x\n"},
      {"item without control", "DIALOG 1 1\nITEM \"a\"\n"},
      {"item on an edit", "DIALOG 1 1\nCONTROL edit 1 \"\" 0 0 1 1\nITEM \"a\"\n"},
      {"font without face", "DIALOG 1 1\nFONT 8\n"},
      {"unknown dialog style", "DIALOG 1 1\nSTYLE fancy\n"},
      {"binary garbage", std::string("DIALOG 1 1\n\x01\xff\0CONTROL", 21)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(ui::ParseDialogTemplate(c.text, &error));
    // A refusal must also leave a message that names a line, even for the empty text.
    EXPECT_NE(error.find("line "), std::string::npos) << error;
  }
  // Far more controls than any dialog has are refused rather than stored.
  std::string many = kMinimal;
  // Each of these lines would do on its own, so only their number can cause the refusal.
  for (int i = 0; i < 2000; ++i) many += "CONTROL text - \"x\" 0 0 1 1\n";
  EXPECT_FALSE(ui::ParseDialogTemplate(many));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  // A file that cannot be opened gives an empty string, which the parser refuses, so the round
  // trip then stops at its first assertion.
  return s.str();
}

TEST(DialogTemplate, FormatThenParseGivesTheSameTemplate) {
  for (const char* file : {"/res/dialogs/5000.dlg", "/res/dialogs/5009.dlg"}) {
    SCOPED_TRACE(file);
    std::string text = ReadFile(std::string(QUARN_SOURCE_DIR) + file);
    auto first = ui::ParseDialogTemplate(text);
    ASSERT_TRUE(first);
    std::string again = ui::FormatDialogTemplate(*first);
    auto second = ui::ParseDialogTemplate(again);
    ASSERT_TRUE(second) << again;
    // Compared with the formatted text and not with the file, whose comments and layout need not
    // survive formatting.
    EXPECT_EQ(ui::FormatDialogTemplate(*second), again);
    EXPECT_EQ(second->controls.size(), first->controls.size());
    // Equal texts alone would not notice a field that the formatter drops, since it would be gone
    // both times. Styles, items and text are therefore compared with the first parse.
    for (size_t i = 0; i < first->controls.size(); ++i) {
      EXPECT_EQ(second->controls[i].styles, first->controls[i].styles) << i;
      EXPECT_EQ(second->controls[i].items, first->controls[i].items) << i;
      EXPECT_EQ(second->controls[i].text, first->controls[i].text) << i;
    }
  }
}

}  // namespace
