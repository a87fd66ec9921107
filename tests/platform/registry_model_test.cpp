/*
 * Checks the in-memory form of registry text: Parse turns text into a Document of sections, the
 * find, set and create calls work on that, and Format writes it out again. Two rules run through
 * the tests: key and value names are compared without regard to case, and lines the parser cannot
 * read are kept for the next save. Text that Format has written must come back the same after
 * another Parse and Format, so repeated saves do not drift.
 */
#include "platform/registry_model.h"

#include <gtest/gtest.h>

#include "platform/registry.h"

namespace platform::registry {
namespace {

const std::vector<std::string> kVendorKey = {"HKEY_CURRENT_USER", "Software", "Vendor"};

// Puts four bytes together with the lowest first, so 80 00 00 00 reads as 0x80. A missing value or
// another size gives 0xFFFFFFFF, which makes the caller's comparison fail instead of reading out
// of bounds.
uint32_t Dword(const Value* value) {
  EXPECT_NE(value, nullptr);
  if (!value || value->data.size() != 4) return 0xFFFFFFFF;
  return static_cast<uint32_t>(value->data[0]) | static_cast<uint32_t>(value->data[1]) << 8 |
         static_cast<uint32_t>(value->data[2]) << 16 | static_cast<uint32_t>(value->data[3]) << 24;
}

// Drops the last byte, the terminating zero of a stored text. A value kept without that zero would
// lose its last letter here, so this suits only terminated texts.
std::string Text(const Value* value) {
  EXPECT_NE(value, nullptr);
  if (!value || value->data.empty()) return "<none>";
  return std::string(value->data.begin(), value->data.end() - 1);
}

// A hand-edited, damaged hive: byte-order mark, CR LF, bad lines, a value continued over lines,
// a type the writer knows only as hex, escaped quotes, and no final newline.
const std::string kDamaged =
    "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
    "; kept comment\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Vendor]\r\n"
    "\"Size\"=dword:00000080\r\n"
    "\"Broken=dword:1\r\n"
    "\"Bad number\"=dword:xyz\r\n"
    "\"Quoted \\\"name\\\"\"=\"say \\\"hi\\\" C:\\\\x\"\r\n"
    "\"Blob\"=hex:01,02,\\\r\n"
    "  03,04\r\n"
    "\"Expand\"=hex(2):25,00,00,00\r\n"
    "@=\"default\"\r\n"
    "random garbage line\r\n"
    "[HKEY_CURRENT_USER\\Software\\Vendor\\Sub]\r\n"
    "\"Last\"=dword:0000000A";

TEST(RegistryModel, DamagedHiveReadsWhatIsReadable) {
  const Document document = Parse(kDamaged);
  EXPECT_EQ(Dword(FindValue(document, kVendorKey, "size")), 0x80u);  // names ignore case
  // In the file a backslash escapes quotes and backslashes, in names as well as in texts; the C++
  // literal adds its own layer of escapes on top.
  EXPECT_EQ(Text(FindValue(document, kVendorKey, "Quoted \"name\"")), "say \"hi\" C:\\x");
  // The empty name asks for the key's default value, which the file writes as @.
  EXPECT_EQ(Text(FindValue(document, kVendorKey, "")), "default");
  const Value* blob = FindValue(document, kVendorKey, "Blob");
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->type, REG_BINARY);
  // The backslash at the end of the line continues the list, so the bytes of both lines form one
  // value.
  EXPECT_EQ(blob->data, (std::vector<uint8_t>{1, 2, 3, 4}));
  ASSERT_NE(FindValue(document, kVendorKey, "Expand"), nullptr);
  EXPECT_EQ(FindValue(document, kVendorKey, "Expand")->type, REG_EXPAND_SZ);
  EXPECT_EQ(FindValue(document, kVendorKey, "Bad number"), nullptr);
  // HKCU is accepted as the short form of HKEY_CURRENT_USER. The value stands on the last line,
  // which has no line end, and hexadecimal 0A is ten.
  EXPECT_EQ(Dword(FindValue(document, {"HKCU", "SOFTWARE", "vendor", "SUB"}, "Last")), 10u);
}

TEST(RegistryModel, SaveKeepsEverythingItCannotRead) {
  Document document = Parse(kDamaged);
  SetValue(document, kVendorKey, {"Size", REG_DWORD, {0x40, 0, 0, 0}});
  const std::string saved = Format(document);
  // Unreadable lines must come back as they were, while readable values appear in the writer's own
  // form: Blob joined on one line, and 0000000A in lower case.
  for (const char* kept :
       {"; kept comment", "\"Broken=dword:1", "\"Bad number\"=dword:xyz", "random garbage line",
        "\"Blob\"=hex:01,02,03,04", "\"Expand\"=hex(2):25,00,00,00", "@=\"default\"",
        "\"Quoted \\\"name\\\"\"=\"say \\\"hi\\\" C:\\\\x\"", "\"Last\"=dword:0000000a"}) {
    EXPECT_NE(saved.find(kept), std::string::npos) << kept << "\n" << saved;
  }
  // The new Size takes the place of the old one; it is not added as a second line.
  EXPECT_EQ(saved.find("dword:00000080"), std::string::npos);
  EXPECT_NE(saved.find("\"Size\"=dword:00000040"), std::string::npos);
  EXPECT_EQ(saved.find('\r'), std::string::npos);
  // rfind from position 0 can match only at the very start, so the header comes first and the
  // byte-order mark of the input is gone.
  EXPECT_EQ(saved.rfind(std::string(kHeader), 0), 0u);
  EXPECT_EQ(Format(Parse(saved)), saved);
}

TEST(RegistryModel, WriterAndParserAgree) {
  Document document;
  // Some of these do not fit the usual form of their type. Quoted text cannot show that a
  // terminator is missing, and dword: cannot show a length of two bytes, yet type and bytes must
  // come back exactly.
  const std::vector<Value> values = {
      {"Text", REG_SZ, {'a', 'b', 'c', 0}},
      {"Empty text", REG_SZ, {0}},
      {"Two lines", REG_SZ, {'a', '\n', 'b', 0}},  // cannot be quoted: written as hex(1)
      {"No terminator", REG_SZ, {'a', 'b'}},
      {"Short dword", REG_DWORD, {1, 2}},
      {"Number", REG_DWORD, {0xEF, 0xBE, 0xAD, 0xDE}},
      {"Nothing", REG_BINARY, {}},
      {"Odd type", 0x1234, {9, 8}},
      {"back\\slash \"and\" quote", REG_SZ, {'\\', '"', 0}},
      {"", REG_SZ, {'d', 0}},
  };
  for (const Value& value : values)
    SetValue(document, {"HKEY_LOCAL_MACHINE", "SOFTWARE", "Vantor", "Shared"}, value);
  const std::string text = Format(document);
  // The bytes EF BE AD DE are stored lowest first, so the number is written the other way round.
  EXPECT_NE(text.find("\"Number\"=dword:deadbeef"), std::string::npos) << text;
  const Document back = Parse(text);
  for (const Value& value : values) {
    SCOPED_TRACE(value.name);
    const Value* found = FindValue(back, {"HKLM", "software", "vantor", "shared"}, value.name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->type, value.type);
    EXPECT_EQ(found->data, value.data);
  }
  EXPECT_EQ(Format(back), text);
}

TEST(RegistryModel, KeysExistThroughTheirSubkeysAndPathsIgnoreEmptyParts) {
  Document document;
  CreateKey(document, SplitKeyPath("HKEY_CURRENT_USER\\Software\\Host\\Product\\Codec\\"));
  EXPECT_EQ(SplitKeyPath("\\a\\\\b\\"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(KeyExists(document, {"HKEY_CURRENT_USER", "Software"}));
  EXPECT_TRUE(KeyExists(document, {"HKEY_CURRENT_USER", "software", "HOST", "product", "codec"}));
  // "Hos" is only the beginning of "Host"; parts of a path match whole or not at all.
  EXPECT_FALSE(KeyExists(document, {"HKEY_CURRENT_USER", "Software", "Hos"}));
  EXPECT_FALSE(KeyExists(document, {"HKEY_LOCAL_MACHINE", "Software"}));
  // Parents get sections of their own, as an export of the tree would have.
  EXPECT_EQ(document.sections.size(), 4u);
  CreateKey(document, {"HKEY_CURRENT_USER", "SOFTWARE", "host"});
  // The first path has five parts and the root gets no section, which leaves four. Creating a key
  // that is already there, even in another case, adds none.
  EXPECT_EQ(document.sections.size(), 4u);
}

TEST(RegistryModel, DuplicateSectionsAndValuesLastOneWinsAndAllAreKept) {
  Document document = Parse(
      "[HKEY_CURRENT_USER\\A]\n\"x\"=dword:1\n\"x\"=dword:2\n"
      "[HKEY_CURRENT_USER\\a]\n\"x\"=dword:3\n\"y\"=dword:4\n");
  // Both headers name the same key because case does not count. Of the values 1, 2 and 3 the last
  // in the file is found.
  EXPECT_EQ(Dword(FindValue(document, {"HKCU", "A"}, "X")), 3u);
  // SetValue changes the entry that FindValue would give, here the 3. The earlier 1 and 2 stay in
  // the text and stay hidden behind it.
  SetValue(document, {"HKCU", "A"}, {"x", REG_DWORD, {5, 0, 0, 0}});
  const std::string text = Format(document);
  EXPECT_NE(text.find("dword:00000001"), std::string::npos);
  EXPECT_NE(text.find("dword:00000002"), std::string::npos);
  EXPECT_NE(text.find("dword:00000005"), std::string::npos);
  EXPECT_EQ(text.find("dword:00000003"), std::string::npos);
}

TEST(RegistryModel, Utf16FileIsTakenIn) {
  const std::string utf8 = "[HKEY_CURRENT_USER\\V]\n\"Name\"=\"Gr\xC3\xBC\xC3\x9F \xF0\x9F\x8E\xB5\"\n";
  // FF FE is the byte-order mark of UTF-16 with the low byte first, the order in which the loop
  // below writes each unit.
  std::string utf16 = "\xFF\xFE";
  // Encode by hand: every code point here but the last is below 0x10000.
  const std::u16string units = u"[HKEY_CURRENT_USER\\V]\n\"Name\"=\"Gr\u00FC\u00DF \U0001F3B5\"\n";
  // The last code point takes two units, a surrogate pair, which the parser has to join into one
  // four-byte UTF-8 sequence.
  for (char16_t unit : units) {
    utf16 += static_cast<char>(unit & 0xFF);
    utf16 += static_cast<char>(unit >> 8);
  }
  EXPECT_EQ(Format(Parse(utf16)), Format(Parse(utf8)));
  EXPECT_EQ(Text(FindValue(Parse(utf16), {"HKCU", "V"}, "Name")), "Gr\xC3\xBC\xC3\x9F \xF0\x9F\x8E\xB5");
}

}  // namespace
}  // namespace platform::registry
