// The registry-editor export format as a model: a pure text-to-model parser and its writer,
// kept apart from the hive files so it can be fuzzed. Nothing readable is lost: lines that do
// not parse are kept verbatim where they stood and written back unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

inline constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

struct Value {
  std::string name;  // empty: the key's default value, "@" in the file
  uint32_t type = 0;
  std::vector<uint8_t> data;  // REG_SZ data ends in its zero byte
};

// One line of a section (or of the part before the first section): a value, or text kept as it
// stood because it does not parse (possibly several lines joined by '\n').
struct Line {
  std::optional<Value> value;
  std::string verbatim;
};

struct Section {
  std::string path;  // as written between the brackets, e.g. HKEY_CURRENT_USER\Software\Vendor
  std::vector<Line> lines;
};

struct Document {
  std::vector<std::string> preamble;  // kept lines before the first section
  std::vector<Section> sections;
};

// Never fails: a UTF-8 or UTF-16 byte-order mark, CR LF endings, a missing final newline, long
// hex values over several lines and lines that do not parse are all taken in.
Document Parse(std::string_view text);
// UTF-8, LF endings; Parse(Format(d)) gives a document that formats the same again.
std::string Format(const Document& document);

// A key path as its components, empty ones dropped ("Software\\a\\\\b\\" is Software, a, b);
// the first component is the root ("HKEY_CURRENT_USER", or its short form "HKCU").
std::vector<std::string> SplitKeyPath(std::string_view path);

// Lookups and changes on a key given by its components, root first, compared without regard to
// ASCII case. A key exists when it has a section or a section lies below it.
bool KeyExists(const Document& document, const std::vector<std::string>& key);
// The value as the last of the key's sections that holds it says; null when there is none.
const Value* FindValue(const Document& document, const std::vector<std::string>& key, std::string_view name);
// Adds sections for the key and each missing parent below the root.
void CreateKey(Document& document, const std::vector<std::string>& key);
// Replaces the value where FindValue finds it, or adds it to the key (created when missing).
void SetValue(Document& document, const std::vector<std::string>& key, Value value);

}  // namespace platform::registry
