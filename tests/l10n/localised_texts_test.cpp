// The localised text set: the language table, the resource scanner, translating texts and
// window trees, and the built text resource (embedded into this test as module "aac.dll").
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "res/nls/sections.h"
#include "texts/localised_texts.h"
#include "ui/window.h"

namespace quarn {
namespace {

// Follows a text from the language identifier to the translated window. LanguageCode picks the
// section, Scan runs the scanner on bytes written in the test, Make loads the embedded resource,
// and TranslateText and TranslateWindowTree use the resulting set. The BuiltResource test holds
// the resource against its UTF-8 source, one section at a time. Texts in a set are bytes of the
// section's code page, hence the hex escapes in the expected strings. ReadFile reads in binary so
// that CR LF stays as it is, and gives an empty string for a file it cannot open, so callers have
// to check for that.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The code must be in the set before FillTextSet runs, because it decides which section goes into
// the localised texts.
LocalisedTextSet Scan(std::string code, std::string_view bytes) {
  LocalisedTextSet set;
  set.code = std::move(code);
  FillTextSet(set, bytes);
  return set;
}

// The mapping of the language table as a whole: each code with the identifiers that give it.
// Every other identifier gives ENG.
const std::map<std::string, std::vector<uint16_t>>& ExpectedCodes() {
  // An identifier without a sublanguage does not follow from the full one: 0x0007 and 0x0407 both
  // give DEU, but 0x0409 gives ENU while 0x0009 is not listed and gives ENG. 0x0013 and 0x0413
  // even have different codes, NDL and NLD.
  static const std::map<std::string, std::vector<uint16_t>> codes{
      {"ARA",
       {0x0401, 0x0801, 0x0C01, 0x1001, 0x1401, 0x1801, 0x1C01, 0x2001, 0x2401, 0x2801, 0x2C01, 0x3001,
        0x3401, 0x3801, 0x3C01, 0x4001}},
      {"CHS", {0x0804}},
      {"CHT", {0x0404}},
      {"CSY", {0x0405}},
      {"DAN", {0x0006, 0x0406}},
      {"DEU", {0x0007, 0x0407}},
      {"ELL", {0x0008, 0x0408}},
      {"ENU", {0x0409}},
      {"ESL",
       {0x080A, 0x100A, 0x140A, 0x180A, 0x1C0A, 0x200A, 0x240A, 0x280A, 0x2C0A, 0x300A, 0x340A, 0x380A,
        0x3C0A, 0x400A, 0x440A, 0x480A, 0x4C0A, 0x500A}},
      {"ESP", {0x000A, 0x040A, 0x0C0A}},
      {"FIN", {0x000B, 0x040B}},
      {"FRA", {0x000C, 0x040C}},
      {"HEB", {0x040D}},
      {"HRV", {0x041A}},
      {"HUN", {0x000E, 0x040E}},
      {"ITA", {0x0010, 0x0410}},
      {"JPN", {0x0011, 0x0411}},
      {"KOR", {0x0012, 0x0412}},
      {"NDL", {0x0013}},
      {"NLD", {0x0413}},
      {"NOR", {0x0414}},
      {"PLK", {0x0015, 0x0415}},
      {"PTB", {0x0416}},
      {"PTG", {0x0016, 0x0816}},
      {"ROM", {0x0018}},
      {"RUS", {0x0019, 0x0419}},
      {"SKY", {0x041B}},
      {"SLV", {0x0024, 0x0424}},
      {"SVE", {0x001D, 0x041D}},
      {"THA", {0x041E}},
      {"TRK", {0x041F}},
      {"UKR", {0x0022, 0x0422}},
  };
  return codes;
}

TEST(LanguageTable, EveryIdentifierGivesItsCode) {
  std::map<uint16_t, std::string> expected;
  for (const auto& [code, ids] : ExpectedCodes())
    for (uint16_t id : ids) expected[id] = code;
  // The counter is wider than the identifiers; a 16-bit one would wrap from 0xFFFF to 0 and the
  // loop would never end.
  for (uint32_t id = 0; id <= 0xFFFF; ++id) {
    auto it = expected.find(static_cast<uint16_t>(id));
    // ASSERT stops at the first wrong identifier, where EXPECT could report thousands.
    ASSERT_EQ(LanguageCode(id), it == expected.end() ? "ENG" : it->second) << std::hex << id;
  }
}

TEST(LanguageTable, OnlyTheLowSixteenBitsCount) {
  EXPECT_EQ(LanguageCode(0x00010407), "DEU");
  EXPECT_EQ(LanguageCode(0xFFFF0419), "RUS");
  // The low half is 0 here, so the German identifier in the high half must not count.
  EXPECT_EQ(LanguageCode(0x04070000), "ENG");
}

// Scanner cases: resource bytes, the chosen code, and the texts expected at entry numbers
// (English, localised). Entries not listed must be empty or absent.
struct ScanCase {
  const char* name;
  std::string bytes;
  std::string code;
  std::map<size_t, std::string> english;
  std::map<size_t, std::string> localised;
};

// Compares a dense array with a sparse list of expected entries. An entry that is not listed has
// to be empty, so a text stored under a wrong number is found as well.
void ExpectTexts(const std::vector<std::string>& texts, const std::map<size_t, std::string>& want,
                 const char* which) {
  for (size_t i = 0; i < texts.size(); ++i) {
    auto it = want.find(i);
    EXPECT_EQ(texts[i], it == want.end() ? "" : it->second) << which << " entry " << i;
  }
  // The loop above stops at the end of the array: with three elements it would never look at an
  // expected entry 4, so the size is checked apart.
  for (const auto& [i, text] : want) EXPECT_LT(i, texts.size()) << which << " entry " << i << " missing";
}

TEST(Scanner, Cases) {
  // Some results need tracing. In "12abc def ghi" the leading digits give entry 12, the rest of
  // that word is passed over, and the text begins after the first blank. Only \t, \n and \r are
  // turned into control characters; before any other character, or at the end of the line, the
  // backslash stays. A text counts only once a line end closes it. When a section appears twice,
  // the later text replaces the earlier one.
  const std::vector<ScanCase> cases{
      {"sections and entries",
       "[ENG]\r\n1 Close\r\n2 Path\r\n[DEU]\r\n1 Schlie\xDF"
       "en\r\n",
       "DEU",
       {{1, "Close"}, {2, "Path"}},
       {{1,
         "Schlie\xDF"
         "en"}}},
      {"CR, LF and TAB all end a line; empty lines are skipped",
       "[ENG]\t1 A\r\r\n\n2 B\n[DEU]\t1 X",
       "DEU",
       {{1, "A"}, {2, "B"}},
       {}},  // the last text is still open at the end: dropped
      {"headers compare without case", "[eng]\n1 A\n[Deu]\n1 X\n", "DEU", {{1, "A"}}, {{1, "X"}}},
      {"a number-only line stores an empty text", "[ENG]\n3\n4 D\n[DEU]\n4\n", "DEU", {{4, "D"}}, {}},
      {"the text is what follows the first blank", "[ENG]\n12abc def ghi\n", "DEU", {{12, "def ghi"}}, {}},
      {"escapes", "[ENG]\n1 a\\tb\\nc\\rd\\x\\\n", "DEU", {{1, "a\tb\nc\rd\\x\\"}}, {}},
      {"a text still open at the end is dropped", "[ENG]\n1 A\n2 a\\", "DEU", {{1, "A"}}, {}},
      {"a bad line ends the section", "[ENG]\n1 A\nnot an entry\n2 B\n", "DEU", {{1, "A"}}, {}},
      {"a header right after a section opens the next",
       "[ENG]\n1 A\n[FRA]\n1 F\n[DEU]\n1 X\n",
       "FRA",
       {{1, "A"}},
       {{1, "F"}}},
      {"other sections are skipped", "[FRA]\n1 F\n[ENG]\n1 A\n", "DEU", {{1, "A"}}, {}},
      {"ENG never fills the localised texts", "[ENG]\n1 A\n[ENG]\n1 B\n", "ENG", {{1, "B"}}, {}},
      {"entries outside a section are not entries", "1 A\n[ENG]\n2 B\n", "DEU", {{2, "B"}}, {}},
      {"a number beyond the resource is no entry",
       "[ENG]\n99999999999999999999999 A\n1 B\n",
       "DEU",
       {{1, "B"}},
       {}},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    LocalisedTextSet set = Scan(c.code, c.bytes);
    ExpectTexts(set.english, c.english, "english");
    ExpectTexts(set.localised, c.localised, "localised");
  }
}

TEST(TranslateText, MatchesTheFirstEntryWithATranslation) {
  // Entry 1 and 2 are both "Close"; 1 has an empty translation, so 2's counts.
  LocalisedTextSet set = Scan("DEU", "[ENG]\n1 Close\n2 Close\n3 Path\n4 Title\n[DEU]\n1\n2 Zu\n3 Pfad\n");
  EXPECT_EQ(TranslateText(set, "Close"), "Zu");
  EXPECT_EQ(TranslateText(set, "&Close"), "Zu");
  // Ampersands are taken out wherever they stand before the text is looked up.
  EXPECT_EQ(TranslateText(set, "Pa&th&"), "Pfad");
  EXPECT_EQ(TranslateText(set, "Title"), "Title");  // no entry 4 in the section
  EXPECT_EQ(TranslateText(set, "close"), "close");  // case counts
  // A doubled ampersand is not kept as a single one: both go, and the two blanks around them
  // remain.
  EXPECT_EQ(TranslateText(set, "Save && quit"), "Save  quit");
}

std::unique_ptr<LocalisedTextSet> Make(uint32_t languageId) {
  // Looks for the resource by its id in the module embedded in this test, so no plugin has to be
  // loaded.
  auto set = MakeTextSet(kTextResourceId, languageId);
  EXPECT_TRUE(set);
  return set;
}

// Texts of the built resource, as cp1252 or cp1251 bytes.
struct TranslationCase {
  uint32_t languageId;
  const char* english;
  std::string expected;
};

TEST(TextSet, TranslatesWithTheBuiltResource) {
  // An identifier the table does not know, a language without a section and a section without the
  // entry all end the same way: the English text comes back, never an empty one.
  const std::vector<TranslationCase> cases{
      {0x0407, "File details", "Dateieinzelheiten"},
      {0x0407, "Close",
       "Schlie\xDF"
       "en"},
      {0x0407, "&Close",
       "Schlie\xDF"
       "en"},
      {0x0407, "Data format", "Datenformat"},
      {0x0409, "Close", "Close"},
      {0x0409, "&Close", "Close"},
      {0x7777, "File details", "File details"},
      {0x0C0A, "Close", "Close"},                      // ESP has no section
      {0x0422, "Title", "\xCD\xE0\xE7\xE2\xE0"},       // UKR "Назва" in cp1251
      {0x0422, "Format", "Format"},                    // UKR has no entry 18
      {0x0419, "Format", "\xD4\xEE\xF0\xEC\xE0\xF2"},  // RUS "Формат"
      {0x0408, "Title", "\xD4\xDF\xF4\xEB\xEF\xF2"},   // ELL "Τίτλος" in cp1253
      {0x0408, "Album", "Album"},                      // ELL has no entry 15
  };
  for (const TranslationCase& c : cases) {
    auto set = Make(c.languageId);
    ASSERT_TRUE(set);
    EXPECT_EQ(TranslateText(*set, c.english), c.expected) << std::hex << c.languageId << " " << c.english;
  }
  auto english = Make(0x0409);
  // ENU is a code of its own and not ENG, and no localised text is found for it, so lookups give
  // the English text.
  EXPECT_EQ(english->code, "ENU");
  // The entries run from 1 to 23 and are stored at their own number, so with the unused 0 the
  // array has 24 elements. A text added to the resource changes this number.
  EXPECT_EQ(english->english.size(), 24u);
  EXPECT_TRUE(english->localised.empty());
}

TEST(TextSet, MissingResourceGivesAnEmptySet) {
  auto set = MakeTextSet(4242, 0x0407);
  ASSERT_TRUE(set);
  // The language is still worked out when there is no resource, and the set can be used: texts
  // come back untranslated, without their ampersands.
  EXPECT_EQ(set->code, "DEU");
  EXPECT_TRUE(set->english.empty());
  EXPECT_EQ(TranslateText(*set, "&Close"), "Close");
}

// Which entries each section holds; every other section holds 1 to 23. Entries 22 and 23, the
// host's buttons of the details dialog, are in every section.
std::set<size_t> EntriesOf(std::string_view code) {
  // UKR lacks 1, 2 and 18 to 21; ELL lacks 1 to 5, 12, 15 and 18 to 21. A text added to either
  // section must be added here too.
  if (code == "UKR") return {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 22, 23};
  if (code == "ELL") return {6, 7, 8, 9, 10, 11, 13, 14, 16, 17, 22, 23};
  std::set<size_t> all;
  for (size_t i = 1; i <= 23; ++i) all.insert(i);
  return all;
}

// The UTF-8 source texts of each section, read straight from res/nls/texts.txt.
std::map<std::string, std::map<size_t, std::string>> SourceTexts() {
  std::map<std::string, std::map<size_t, std::string>> out;
  std::istringstream in(ReadFile(std::string(QUARN_SOURCE_DIR) + "/res/nls/texts.txt"));
  std::string line, section;
  while (std::getline(in, line)) {
    // Empty lines and lines that begin with # belong to the source file alone and give no entry.
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Cuts off both brackets: "[DEU]" has five characters, so three are taken from position 1.
      section = line.substr(1, line.size() - 2);
      continue;
    }
    // Splits at the first blank only, so "12 Two words" gives entry 12 with "Two words". Each
    // entry line needs that blank.
    const size_t blank = line.find(' ');
    out[section][std::stoul(line.substr(0, blank))] = line.substr(blank + 1);
  }
  return out;
}

TEST(BuiltResource, EverySectionParsesAndRoundTripsThroughItsCodePage) {
  const std::string bytes = ReadFile(QUARN_NLS_RESOURCE);
  ASSERT_FALSE(bytes.empty());
  // The header has five characters and its line end two, which makes the seven bytes compared.
  EXPECT_EQ(bytes.substr(0, 7), "[ENG]\r\n");
  EXPECT_EQ(bytes.find('\n'), bytes.find('\r') + 1);  // CR LF line ends
  const auto source = SourceTexts();
  // With equal counts, and the at() calls below throwing for a code the source does not have,
  // neither side can hold a section the other lacks.
  ASSERT_EQ(source.size(), nls::kSections.size());
  for (const nls::Section& section : nls::kSections) {
    SCOPED_TRACE(std::string(section.code));
    // A set that chooses this section; for ENG the English array is the section.
    LocalisedTextSet set = Scan(std::string(section.code), bytes);
    const std::vector<std::string>& texts = section.code == "ENG" ? set.english : set.localised;
    std::set<size_t> present;
    // The scanner leaves gaps as empty strings, so an empty text counts as not present.
    for (size_t i = 0; i < texts.size(); ++i)
      if (!texts[i].empty()) present.insert(i);
    EXPECT_EQ(present, EntriesOf(section.code));
    for (size_t i : present) {
      // A character that the code page cannot hold would not come back as it was, so this also
      // proves that the source text fits the code page of its section.
      EXPECT_EQ(platform::AnsiToUtf8(texts[i], section.codePage), source.at(std::string(section.code)).at(i))
          << "entry " << i;
    }
  }
  // The sections follow each other in resource order.
  size_t at = 0;
  for (const nls::Section& section : nls::kSections) {
    // The line ends on both sides make sure that a whole header line is matched, not a bracketed
    // word inside a text. Each search starts after the header found before, so a section out of
    // order is not found.
    const size_t found = bytes.find("\r\n[" + std::string(section.code) + "]\r\n", at == 0 ? 0 : at);
    // ENG opens the resource and has no line end before its header, so the search cannot find it.
    if (section.code == "ENG") continue;
    ASSERT_NE(found, std::string::npos) << section.code;
    at = found + 1;
  }
}

// A window tree: a dialog with a sorted and an unsorted combo box, a list box and captions.
struct Tree {
  // The root owns every window that is added; the pointers the tests keep are valid only as long
  // as the Tree lives.
  std::unique_ptr<ui::Window> root = std::make_unique<ui::Window>(ui::ControlKind::Dialog, -1, "File details",
                                                                  ui::Rect{}, ui::style::kVisible);
  ui::Window* Add(ui::ControlKind kind, std::string text, ui::Styles styles = ui::style::kVisible) {
    // The id follows from the number of children so far: the first child gets 100, the second 101.
    return root->AddChild(std::make_unique<ui::Window>(kind, 100 + static_cast<int>(root->Children().size()),
                                                       std::move(text), ui::Rect{}, styles));
  }
};

void Fill(ui::Window* box, std::initializer_list<std::pair<const char*, intptr_t>> items) {
  // AddItem returns the index the item was given. In a sorted box that need not be the last one,
  // so the data must be set through the returned index to stay with its text.
  for (const auto& [text, data] : items) box->SetItemData(box->AddItem(text), data);
}

TEST(TranslateWindowTree, TranslatesCaptionsAndUnsortedBoxes) {
  LocalisedTextSet set = Scan("DEU",
                              "[ENG]\n1 Low\n2 High\n3 Close\n4 Path\n5 Medium\n[DEU]\n1 Niedrig\n2 Hoch\n"
                              "3 Schlie\xDF"
                              "en\n4 Pfad\n5 Mittel\n");
  Tree tree;
  ui::Window* close = tree.Add(ui::ControlKind::PushButton, "&Close");
  ui::Window* other = tree.Add(ui::ControlKind::Text, "Nothing to translate");
  ui::Window* unsorted = tree.Add(ui::ControlKind::ComboBox, "");
  Fill(unsorted, {{"Low", 10}, {"High", 20}, {"Medium", 30}});
  // Selects "High", which must still be selected by its index when the text has become "Hoch".
  unsorted->SetCurSel(1);
  ui::Window* sorted = tree.Add(ui::ControlKind::ComboBox, "", ui::style::kVisible | ui::style::kSorted);
  Fill(sorted, {{"Low", 1}, {"High", 2}, {"Medium", 3}});
  // The index counts in sorted order (High, Low, Medium), so this selects "Medium".
  sorted->SetCurSel(2);
  ui::Window* list = tree.Add(ui::ControlKind::ListBox, "");
  Fill(list, {{"Path", 7}, {"Unknown", 8}});
  list->SetCurSel(0);
  ui::Window* group = tree.Add(ui::ControlKind::GroupBox, "Path");
  ui::Window* nested = group->AddChild(
      std::make_unique<ui::Window>(ui::ControlKind::Text, 200, "Medium", ui::Rect{}, ui::style::kVisible));

  // Changes the windows in place, so the pointers taken above can still be used for the checks.
  TranslateWindowTree(set, *tree.root);

  EXPECT_EQ(tree.root->Text(), "File details");  // no such entry
  EXPECT_EQ(close->Text(),
            "Schlie\xDF"
            "en");
  EXPECT_EQ(other->Text(), "Nothing to translate");
  EXPECT_EQ(group->Text(), "Pfad");
  EXPECT_EQ(nested->Text(), "Mittel");  // children of children too

  ASSERT_EQ(unsorted->ItemCount(), 3);
  const std::vector<std::pair<std::string, intptr_t>> unsortedWant{
      {"Niedrig", 10}, {"Hoch", 20}, {"Mittel", 30}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(unsorted->ItemText(i), unsortedWant[static_cast<size_t>(i)].first);
    // The data is what tells the items apart once their texts have changed, so each value must
    // stay at the index of its own item.
    EXPECT_EQ(unsorted->ItemData(i), unsortedWant[static_cast<size_t>(i)].second);
  }
  EXPECT_EQ(unsorted->CurSel(), 1);

  // The sorted box keeps its items (in their sorted order) and its selection.
  ASSERT_EQ(sorted->ItemCount(), 3);
  // Translated and sorted again, the items would stand as Hoch, Mittel, Niedrig, and an index kept
  // from before would point to another item.
  EXPECT_EQ(sorted->ItemText(0), "High");
  EXPECT_EQ(sorted->ItemText(1), "Low");
  EXPECT_EQ(sorted->ItemText(2), "Medium");
  EXPECT_EQ(sorted->ItemData(1), 1);
  EXPECT_EQ(sorted->CurSel(), 2);

  EXPECT_EQ(list->ItemText(0), "Pfad");
  EXPECT_EQ(list->ItemData(0), 7);
  // An item without an entry keeps its text and data while its neighbour is translated.
  EXPECT_EQ(list->ItemText(1), "Unknown");
  EXPECT_EQ(list->ItemData(1), 8);
  EXPECT_EQ(list->CurSel(), 0);
}

TEST(TranslateWindowTree, EmptySetOnlyDropsAmpersands) {
  LocalisedTextSet empty;
  empty.code = "DEU";
  Tree tree;
  ui::Window* close = tree.Add(ui::ControlKind::PushButton, "&Close");
  ui::Window* box = tree.Add(ui::ControlKind::ListBox, "");
  Fill(box, {{"&A", 5}});
  TranslateWindowTree(empty, *tree.root);
  EXPECT_EQ(close->Text(), "Close");
  EXPECT_EQ(box->ItemText(0), "A");
  EXPECT_EQ(box->ItemData(0), 5);
  // A box without a selection must not gain one when its items are rewritten.
  EXPECT_EQ(box->CurSel(), ui::kNoItem);
}

TEST(TranslateWindowTree, LeavesTextsLongerThanACaptionWhole) {
  LocalisedTextSet empty;
  Tree tree;
  // With the ampersand this text has 1201 characters and must come back unchanged, ampersand
  // included. The one below has 999 and is still handled, which leaves its 998 letters.
  const std::string longText = "&" + std::string(1200, 'x');
  ui::Window* text = tree.Add(ui::ControlKind::Text, longText);
  ui::Window* longest = tree.Add(ui::ControlKind::Text, "&" + std::string(998, 'y'));
  TranslateWindowTree(empty, *tree.root);
  EXPECT_EQ(text->Text(), longText);
  EXPECT_EQ(longest->Text(), std::string(998, 'y'));
}

}  // namespace
}  // namespace quarn
