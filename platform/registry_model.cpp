/*
 * Turns registry export text into a document of sections and values, writes it back, and looks up
 * or changes keys in it. Parse cuts the text into lines, joins continued hex lines and hands each
 * to ParseValue; Format goes the other way through FormatValue. The lookups and changes split
 * every section path anew and compare components, so a section's spelling in the document stays as
 * it was read. The document is the only state, passed in by the caller, and where sections or
 * values repeat, the last one counts.
 */
#include "platform/registry_model.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "platform/ascii_text.h"
#include "platform/registry.h"

namespace platform::registry {
namespace {

// Root names as the file writes them, with the short forms that mean the same root.
struct RootName {
  std::string_view full;
  std::string_view shortForm;
};
constexpr RootName kRoots[] = {
    {"HKEY_CURRENT_USER", "HKCU"}, {"HKEY_LOCAL_MACHINE", "HKLM"},  {"HKEY_CLASSES_ROOT", "HKCR"},
    {"HKEY_USERS", "HKU"},         {"HKEY_CURRENT_CONFIG", "HKCC"},
};

using ascii::HexDigit;
using ascii::SameText;

// An unknown root comes back as the caller's own view, so the result may live no longer than the
// argument.
std::string_view CanonicalRoot(std::string_view root) {
  for (const RootName& r : kRoots)
    if (SameText(root, r.full) || SameText(root, r.shortForm)) return r.full;
  return root;
}

// Whether `path` is `key` or lies under it.
bool AtOrBelow(const std::vector<std::string>& path, const std::vector<std::string>& key) {
  // An empty key matches nothing, not everything. The size test also makes the indexing below
  // safe, since `path` then has at least as many components as `key`.
  if (key.empty() || path.size() < key.size()) return false;
  // Known roots meet in their full form, so HKCU equals hkey_current_user. Unknown roots come back
  // unchanged and may differ in case, which is what the second comparison is for.
  if (CanonicalRoot(path[0]) != CanonicalRoot(key[0]) && !SameText(path[0], key[0])) return false;
  for (size_t i = 1; i < key.size(); ++i)
    if (!SameText(path[i], key[i])) return false;
  return true;
}

// With equal lengths nothing can lie below, so "at or below" becomes "the same key". Two empty
// paths are not the same key.
bool SameKey(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return a.size() == b.size() && AtOrBelow(a, b);
}

std::string_view Trim(std::string_view s) {
  const size_t begin = s.find_first_not_of(" \t");
  // An all-blank text has to leave here: substr with npos as its start would throw.
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

// Expects a code point up to 0x10FFFF that is not a surrogate, which Utf16ToUtf8 ensures. For
// example 0xE9 takes the second branch: 0xC0 | 3 gives C3, and 0x80 | 0x29 gives A9.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The registry editor writes UTF-16; take such a file in as UTF-8 (bad halves become U+FFFD).
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size() / 2);
  auto unit = [&](size_t i) {
    const auto a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
    return bigEndian ? static_cast<uint32_t>(a << 8 | b) : static_cast<uint32_t>(b << 8 | a);
  };
  // Stops when fewer than two bytes are left, so an odd last byte is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t c = unit(i);
    // A high half counts only when a low half follows directly. D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      // Skips the low half, which would otherwise be read again and become U+FFFD.
      i += 2;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// 1 to 8 hex digits, the whole text.
std::optional<uint32_t> ParseHex32(std::string_view s) {
  // Eight digits fill 32 bits exactly; a ninth would push the first one out of the top.
  if (s.empty() || s.size() > 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    v = v << 4 | static_cast<uint32_t>(d);
  }
  return v;
}

// A quoted text at the start of `s` with \\ and \" escapes; `s` moves past it.
std::optional<std::string> ParseQuoted(std::string_view& s) {
  if (s.empty() || s[0] != '"') return std::nullopt;
  std::string out;
  for (size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return out;
    }
    // Only these two escapes are resolved. A backslash before any other character stands for
    // itself, so a\nb keeps both its backslash and its n.
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) ++i;
    out += s[i];
  }
  return std::nullopt;
}

// Blank text is a valid value of no bytes, but an empty item between or after commas fails the
// whole list, as in "01,,02" or "01,".
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view s) {
  std::vector<uint8_t> out;
  if (Trim(s).empty()) return out;
  out.reserve(s.size() / 3 + 1);
  while (true) {
    const size_t comma = s.find(',');
    const std::string_view token = Trim(s.substr(0, comma));
    // ParseHex32 takes up to eight digits, so without this test "1ff" would be cut silently to ff.
    if (token.size() > 2) return std::nullopt;
    const auto byte = ParseHex32(token);
    if (!byte) return std::nullopt;
    out.push_back(uint8_t(*byte));
    if (comma == std::string_view::npos) return out;
    s.remove_prefix(comma + 1);
  }
}

// Where the data of a value line starts ("name"= or @=), or nothing.
std::optional<std::string_view> DataOf(std::string_view line, std::string* name) {
  std::string_view s = Trim(line);
  if (!s.empty() && s[0] == '@') {
    s.remove_prefix(1);
    if (name) name->clear();
  } else {
    auto quoted = ParseQuoted(s);
    if (!quoted) return std::nullopt;
    if (name) *name = std::move(*quoted);
  }
  s = Trim(s);
  if (s.empty() || s[0] != '=') return std::nullopt;
  return Trim(s.substr(1));
}

// Tries the quoted, dword and hex forms in turn. Nothing means the line fits none of them exactly,
// and Parse then keeps its text instead.
std::optional<Value> ParseValue(std::string_view line) {
  Value value;
  const auto found = DataOf(line, &value.name);
  if (!found) return std::nullopt;
  std::string_view data = *found;
  if (!data.empty() && data[0] == '"') {
    auto text = ParseQuoted(data);
    // ParseQuoted has moved `data` past the closing quote, so anything but blanks left there is
    // unknown text. Refusing the line keeps that text from being lost on the next save.
    if (!text || !Trim(data).empty()) return std::nullopt;
    value.type = REG_SZ;
    value.data.assign(text->begin(), text->end());
    // The quoted form does not show the final zero byte; it is added here and taken off again in
    // FormatValue.
    value.data.push_back(0);
    return value;
  }
  if (SameText(data.substr(0, 6), "dword:")) {
    const auto number = ParseHex32(data.substr(6));
    if (!number) return std::nullopt;
    value.type = REG_DWORD;
    // Lowest byte first: dword:00000010 is stored as 10 00 00 00. FormatValue puts the bytes
    // together in the same order.
    for (int i = 0; i < 4; ++i) value.data.push_back(uint8_t(*number >> (8 * i)));
    return value;
  }
  if (!SameText(data.substr(0, 4), "hex:") && !SameText(data.substr(0, 4), "hex(")) return std::nullopt;
  value.type = REG_BINARY;
  // Leaves the '(' or ':' in front. The prefix test matched four characters, so data[0] exists.
  data.remove_prefix(3);
  if (data[0] == '(') {
    const size_t close = data.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    // The number in brackets is hex: for "(2):" the closing bracket is at 2, the text between is
    // "2", and ":" remains for the check below.
    const auto type = ParseHex32(data.substr(1, close - 1));
    if (!type) return std::nullopt;
    value.type = *type;
    data.remove_prefix(close + 1);
  }
  if (data.empty() || data[0] != ':') return std::nullopt;
  auto bytes = ParseHexBytes(data.substr(1));
  if (!bytes) return std::nullopt;
  value.data = std::move(*bytes);
  return value;
}

// A line such as [-HKEY_CURRENT_USER\Software\A] is not a section, so Parse keeps it as text in
// the section before it, or in the preamble. "[]" is too short to count.
bool IsSectionLine(std::string_view trimmed) {
  return trimmed.size() > 2 && trimmed.front() == '[' && trimmed.back() == ']' && trimmed[1] != '-';
}

// Looks only at the start of the data, since a value that runs over several lines cannot be parsed
// until they are joined.
bool StartsHexValue(std::string_view line) {
  const auto data = DataOf(line, nullptr);
  return data && SameText(data->substr(0, 3), "hex");
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + '"';
}

// A REG_SZ that the quoted form holds exactly: one final zero, no line breaks.
bool QuotableText(const Value& value) {
  if (value.type != REG_SZ || value.data.empty() || value.data.back() != 0) return false;
  return std::none_of(value.data.begin(), value.data.end() - 1,
                      [](uint8_t b) { return b == 0 || b == '\n' || b == '\r'; });
}

// Picks the most readable form that loses nothing. A REG_DWORD whose data is not four bytes long
// therefore falls through to hex(4):. Hex data goes out on one line, however long.
std::string FormatValue(const Value& value) {
  std::string out = value.name.empty() ? std::string("@") : Quote(value.name);
  out += '=';
  char buffer[24];
  if (QuotableText(value)) {
    out += Quote(std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1));
  } else if (value.type == REG_DWORD && value.data.size() == 4) {
    const uint32_t v = static_cast<uint32_t>(value.data[0]) | static_cast<uint32_t>(value.data[1]) << 8 |
                       static_cast<uint32_t>(value.data[2]) << 16 |
                       static_cast<uint32_t>(value.data[3]) << 24;
    std::snprintf(buffer, sizeof buffer, "dword:%08x", v);
    out += buffer;
  } else {
    if (value.type == REG_BINARY) {
      out += "hex:";
    } else {
      std::snprintf(buffer, sizeof buffer, "hex(%x):", value.type);
      out += buffer;
    }
    for (size_t i = 0; i < value.data.size(); ++i) {
      std::snprintf(buffer, sizeof buffer, i ? ",%02x" : "%02x", value.data[i]);
      out += buffer;
    }
  }
  return out;
}

std::string PathText(const std::vector<std::string>& key) {
  std::string out;
  for (const std::string& part : key) {
    if (!out.empty()) out += '\\';
    out += part;
  }
  return out;
}

}  // namespace

std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> parts;
  while (!path.empty()) {
    const size_t cut = path.find('\\');
    // A cut at 0 is an empty component from a leading or doubled backslash. When no backslash is
    // left, cut is npos and substr takes all the rest.
    if (cut != 0) parts.emplace_back(path.substr(0, cut));
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return parts;
}

Document Parse(std::string_view text) {
  // Holds the converted text for the whole call, since `text` and the views in `lines` point into
  // it.
  std::string converted;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    text.remove_prefix(3);
  } else if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") {
    converted = Utf16ToUtf8(text.substr(2), text[0] == '\xFE');
    text = converted;
  }
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }

  Document document;
  bool headerSeen = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view trimmed = Trim(lines[i]);
    if (trimmed.empty()) continue;
    // Taken as the header once, and only before the first section; a later copy is kept like any
    // other text. Format writes kHeader whichever of the two was read.
    if (!headerSeen && document.sections.empty() && (trimmed == kHeader || trimmed == "REGEDIT4")) {
      headerSeen = true;
      continue;
    }
    if (IsSectionLine(trimmed)) {
      document.sections.push_back({std::string(trimmed.substr(1, trimmed.size() - 2)), {}});
      continue;
    }
    // A hex value may go on over further lines, each but the last ending in a backslash; a blank
    // line or a section ends it, as those are what a save puts between lines it keeps.
    std::string joined(lines[i]);
    // `joined` is what gets parsed, while `verbatim` keeps the lines as they stood in case parsing
    // fails.
    std::string verbatim(lines[i]);
    if (StartsHexValue(lines[i])) {
      while (!Trim(joined).empty() && Trim(joined).back() == '\\' && i + 1 < lines.size() &&
             !Trim(lines[i + 1]).empty() && !IsSectionLine(Trim(lines[i + 1]))) {
        joined = std::string(Trim(joined).substr(0, Trim(joined).size() - 1));
        ++i;
        joined += Trim(lines[i]);
        verbatim += '\n';
        verbatim += lines[i];
      }
    }
    // Without a section there is no key to hold a value, so even a well-formed value line is kept
    // as text.
    if (document.sections.empty()) {
      document.preamble.push_back(std::move(verbatim));
      continue;
    }
    Line line;
    line.value = ParseValue(joined);
    if (!line.value) line.verbatim = std::move(verbatim);
    document.sections.back().lines.push_back(std::move(line));
  }
  return document;
}

namespace {
// A kept line that ends in a backslash is followed by a blank line, so that reading the file
// again does not continue it into the next line.
void AppendVerbatim(std::string& out, const std::string& verbatim) {
  out += verbatim + '\n';
  // Only the last of the joined lines matters. With no '\n' in the text, rfind gives npos, and
  // npos + 1 wraps to 0, the start of the text.
  const std::string_view last = Trim(std::string_view(verbatim).substr(verbatim.rfind('\n') + 1));
  if (!last.empty() && last.back() == '\\') out += '\n';
}
}  // namespace

std::string Format(const Document& document) {
  std::string out(kHeader);
  out += "\n\n";
  for (const std::string& line : document.preamble) AppendVerbatim(out, line);
  if (!document.preamble.empty()) out += '\n';
  for (const Section& section : document.sections) {
    out += '[' + section.path + "]\n";
    for (const Line& line : section.lines) {
      if (line.value) out += FormatValue(*line.value) + '\n';
      else AppendVerbatim(out, line.verbatim);
    }
    out += '\n';
  }
  return out;
}

bool KeyExists(const Document& document, const std::vector<std::string>& key) {
  return std::any_of(document.sections.begin(), document.sections.end(),
                     [&](const Section& s) { return AtOrBelow(SplitKeyPath(s.path), key); });
}

namespace {
// The const and the changing lookup in one place.
template <class Doc>
std::conditional_t<std::is_const_v<Doc>, const Value*, Value*> FindIn(Doc& document,
                                                                      const std::vector<std::string>& key,
                                                                      std::string_view name) {
  // Searches from the end, so the last section and the last line within it win, as if the file
  // were applied from top to bottom. The pointer goes into the document's vectors and is not to be
  // kept across a change.
  for (auto section = document.sections.rbegin(); section != document.sections.rend(); ++section) {
    if (!SameKey(SplitKeyPath(section->path), key)) continue;
    for (auto line = section->lines.rbegin(); line != section->lines.rend(); ++line)
      if (line->value && SameText(line->value->name, name)) return &*line->value;
  }
  return nullptr;
}
}  // namespace

const Value* FindValue(const Document& document, const std::vector<std::string>& key, std::string_view name) {
  return FindIn(document, key, name);
}

void CreateKey(Document& document, const std::vector<std::string>& key) {
  // Starts at two components so that a root gets no section of its own, unless the key is just a
  // root. HKCU\Software\A adds HKCU\Software first, then HKCU\Software\A.
  for (size_t depth = std::min<size_t>(2, key.size()); depth <= key.size(); ++depth) {
    const std::vector<std::string> part(key.begin(), key.begin() + std::ptrdiff_t(depth));
    // Asks for the key's own section, unlike KeyExists: a parent known only through a deeper
    // section still gets one.
    const bool present = std::any_of(document.sections.begin(), document.sections.end(),
                                     [&](const Section& s) { return SameKey(SplitKeyPath(s.path), part); });
    if (!present) document.sections.push_back({PathText(part), {}});
  }
}

void SetValue(Document& document, const std::vector<std::string>& key, Value value) {
  // Replacing in place keeps the line's position, but the name takes the new spelling, since the
  // lookup ignores case.
  if (Value* existing = FindIn(document, key, value.name)) {
    *existing = std::move(value);
    return;
  }
  CreateKey(document, key);
  // Adds to the last section of the key, the first one FindIn looks at.
  for (auto section = document.sections.rbegin(); section != document.sections.rend(); ++section) {
    if (SameKey(SplitKeyPath(section->path), key)) {
      section->lines.push_back({std::move(value), {}});
      return;
    }
  }
}

}  // namespace platform::registry
