// Build tool: turns res/nls/texts.txt (UTF-8, for review) into the bytes of the text resource,
// each section in its language's ANSI code page, lines ending in CR LF.
//
//   convert_texts <texts.txt> <output>
//
// It refuses, naming the line, anything the resource cannot carry faithfully: a section out
// of the order of res/nls/sections.h, a line that is not "<number> <text>", a character the
// section's code page lacks or maps one way only, and bytes the scanner would read as line
// ends, escapes or mnemonics (CR, LF, TAB, "\", "&"), which double-byte characters can hold.
#include <errno.h>
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "res/nls/sections.h"

namespace {

std::string CodePageName(uint32_t codePage) { return "CP" + std::to_string(codePage); }

// Converts the whole text or nothing.
std::optional<std::string> Convert(const std::string& text, const std::string& from, const std::string& to) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == iconv_t(-1)) return std::nullopt;
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* o = out.data();
  size_t outLeft = out.size();
  const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
  const bool ok =
      r != static_cast<size_t>(-1) && r == 0 && inLeft == 0 && iconv(cd, nullptr, nullptr, &o, &outLeft) == 0;
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

bool Fail(const std::string& where, const std::string& why) {
  std::fprintf(stderr, "convert_texts: %s: %s\n", where.c_str(), why.c_str());
  return false;
}

bool ConvertFile(std::istream& input, const std::string& name, std::string& out) {
  std::string line;
  size_t lineNumber = 0;
  size_t sectionIndex = 0;
  const quarn::nls::Section* section = nullptr;
  while (std::getline(input, line)) {
    ++lineNumber;
    const std::string where = name + ":" + std::to_string(lineNumber);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      if (sectionIndex >= quarn::nls::kSections.size())
        return Fail(where, "more sections than the resource has");
      section = &quarn::nls::kSections[sectionIndex++];
      if (line != "[" + std::string(section->code) + "]")
        return Fail(where, "expected the section [" + std::string(section->code) + "]");
      out += line + "\r\n";
      continue;
    }
    if (!section) return Fail(where, "an entry before the first section");
    size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits == 0 || digits >= line.size() || line[digits] != ' ' || digits + 1 == line.size())
      return Fail(where, "not an entry line \"<number> <text>\"");
    const std::string text = line.substr(digits + 1);
    const std::string codePage = CodePageName(section->codePage);
    const std::optional<std::string> bytes = Convert(text, "UTF-8", codePage);
    if (!bytes) return Fail(where, "\"" + text + "\" cannot be written in " + codePage);
    if (Convert(*bytes, codePage, "UTF-8") != text)
      return Fail(where, "\"" + text + "\" does not come back unchanged from " + codePage);
    for (unsigned char c : *bytes)
      if (c < 0x20 || c == '\\' || c == '&')
        return Fail(where, "\"" + text + "\" holds a byte the resource's scanner would misread");
    out += line.substr(0, digits + 1) + *bytes + "\r\n";
  }
  if (sectionIndex != quarn::nls::kSections.size())
    return Fail(name,
                "ends before the section [" + std::string(quarn::nls::kSections[sectionIndex].code) + "]");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: convert_texts <texts.txt> <output>\n", stderr);
    return 2;
  }
  std::ifstream input(argv[1], std::ios::binary);
  if (!input) {
    std::fprintf(stderr, "convert_texts: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string out;
  if (!ConvertFile(input, argv[1], out)) return 1;
  std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
  output.write(out.data(), std::streamsize(out.size()));
  output.close();
  if (!output) {
    std::fprintf(stderr, "convert_texts: cannot write %s\n", argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
