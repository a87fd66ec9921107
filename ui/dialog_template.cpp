/*
 * Reads and writes the text format of dialog templates. Parser::Run cuts the text into lines,
 * Tokenize splits each into words and quoted strings, and Line acts on the first word, filling one
 * DialogTemplate as it goes. The first bad line stops the parse, and the half-filled template is
 * dropped with an error naming that line. FormatDialogTemplate goes the other way and uses the
 * same kind and flag tables, so an entry added there is known to both directions. An ITEM line
 * belongs to the CONTROL before it, so line order matters.
 */
#include "ui/dialog_template.h"

#include <charconv>
#include <cstring>

#include "ui/resources.h"

namespace ui {
namespace {

// Bounds that no real template comes near; they keep a damaged file from costing much.
constexpr size_t kMaxTemplateBytes = 1 << 20;
constexpr size_t kMaxControls = 1024;
// Counted over the whole template, not for each list.
constexpr size_t kMaxItems = 4096;
constexpr int kMaxCoordinate = 32767;

struct KindName {
  ControlKind kind;
  const char* name;
  Styles implied;  // styles the name stands for
};

// Control kinds of the text format; read and written from this one table.
const KindName kKinds[] = {
    {ControlKind::PushButton, "defbutton", style::kDefault},
    {ControlKind::PushButton, "button", 0},
    {ControlKind::RadioButton, "radio", 0},
    {ControlKind::CheckBox, "checkbox", 0},
    {ControlKind::GroupBox, "groupbox", 0},
    {ControlKind::Edit, "edit", 0},
    {ControlKind::ComboBox, "combobox", 0},
    {ControlKind::ListBox, "listbox", 0},
    {ControlKind::Text, "text", 0},
    {ControlKind::Picture, "picture", 0},
    {ControlKind::EtchedLine, "etchedline", 0},
    {ControlKind::SunkenLine, "sunkenline", 0},
    {ControlKind::Icon, "icon", 0},
};

struct FlagName {
  Styles bit;
  const char* name;
};

// Control flags; "hidden" is the absence of kVisible and handled on its own.
const FlagName kControlFlags[] = {
    {style::kDisabled, "disabled"},       {style::kTabStop, "tabstop"},   {style::kGroup, "group"},
    {style::kBorder, "border"},           {style::kDigitsOnly, "digits"}, {style::kReadOnly, "readonly"},
    {style::kMultiLine, "multiline"},     {style::kCentered, "center"},   {style::kRightAligned, "right"},
    {style::kAutoHScroll, "autohscroll"}, {style::kVScroll, "vscroll"},   {style::kSorted, "sort"},
};

const FlagName kDialogFlags[] = {
    {style::kCaption, "caption"},
    {style::kSysMenu, "sysmenu"},
    {style::kModalFrame, "modalframe"},
    {style::kPopup, "popup"},
};

// Folds ASCII letters only; other bytes must match exactly, whatever the locale.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return false;
  }
  return true;
}

// `quoted` keeps a string apart from a bare word, so a "-" in quotes is not taken for the missing
// id, and it lets an empty string be a token.
struct Token {
  std::string text;
  bool quoted = false;
};

// Splits one line into words and quoted strings; false on an unterminated string or a
// bad escape.
bool Tokenize(std::string_view line, std::vector<Token>& out, std::string& why) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // Only a # at the start of a token begins a comment; in a word such as a#b or in a string it
    // is plain text.
    if (c == '#') break;
    Token t;
    if (c == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d != '\\') {
          t.text += d;
          continue;
        }
        // A backslash at the very end of the line leaves `closed` false and is reported as an
        // unterminated string.
        if (i >= line.size()) break;
        switch (line[i++]) {
          case '"': t.text += '"'; break;
          case '\\': t.text += '\\'; break;
          case 'n': t.text += '\n'; break;
          case 'r': t.text += '\r'; break;
          case 't': t.text += '\t'; break;
          default: why = "unknown escape"; return false;
        }
      }
      if (!closed) {
        why = "unterminated string";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '"')
        t.text += line[i++];
    }
    out.push_back(std::move(t));
  }
  return true;
}

// Takes a bare word that is a decimal number from end to end: 12x fails because from_chars stops
// before the x, and +5 fails because it accepts no plus sign. `out` may already hold an
// out-of-range number when false is returned; callers then give up the whole parse.
bool ParseInt(const Token& t, int lo, int hi, int& out) {
  if (t.quoted || t.text.empty()) return false;
  const char* end = t.text.data() + t.text.size();
  auto [p, ec] = std::from_chars(t.text.data(), end, out);
  return ec == std::errc() && p == end && out >= lo && out <= hi;
}

// Good for one parse, since Run moves the template out; ParseDialogTemplate makes a new one for
// each call.
class Parser {
 public:
  std::optional<DialogTemplate> Run(std::string_view text, std::string* error) {
    if (text.size() > kMaxTemplateBytes) return Fail(error, 0, "template too large");
    size_t start = 0, lineNo = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      ++lineNo;
      std::string why;
      if (!Line(text.substr(start, end - start), why)) return Fail(error, lineNo, why);
      // Steps over the newline. After a last line without one this is size + 1, which ends the
      // loop too.
      start = end + 1;
    }
    // Tested only after the last line, so DIALOG may stand anywhere among the others.
    if (!sawSize_) return Fail(error, lineNo, "no DIALOG line");
    return std::move(t_);
  }

 private:
  std::optional<DialogTemplate> Fail(std::string* error, size_t line, const std::string& why) {
    if (error) *error = "line " + std::to_string(line) + ": " + why;
    return std::nullopt;
  }

  bool Line(std::string_view line, std::string& why) {
    std::vector<Token> tk;
    if (!Tokenize(line, tk, why)) return false;
    if (tk.empty()) return true;
    if (tk[0].quoted) return (why = "line starts with a string", false);
    const std::string& key = tk[0].text;
    if (EqualNoCase(key, "DIALOG")) {
      if (sawSize_) return (why = "second DIALOG line", false);
      if (tk.size() != 3 || !ParseInt(tk[1], 1, kMaxCoordinate, t_.width) ||
          !ParseInt(tk[2], 1, kMaxCoordinate, t_.height))
        return (why = "DIALOG needs a width and a height", false);
      sawSize_ = true;
      return true;
    }
    if (EqualNoCase(key, "CAPTION")) {
      if (tk.size() != 2 || !tk[1].quoted) return (why = "CAPTION needs one string", false);
      t_.caption = tk[1].text;
      return true;
    }
    if (EqualNoCase(key, "FONT")) {
      if (tk.size() != 3 || !ParseInt(tk[1], 1, 72, t_.font.pointSize) || !tk[2].quoted || tk[2].text.empty())
        return (why = "FONT needs a point size and a face name", false);
      t_.font.face = tk[2].text;
      return true;
    }
    if (EqualNoCase(key, "STYLE")) {
      // The line replaces the default styles, so a bare STYLE leaves none of them; with no STYLE
      // line the defaults stay.
      t_.styles = 0;
      for (size_t i = 1; i < tk.size(); ++i) {
        const FlagName* f = FindFlag(kDialogFlags, tk[i]);
        if (!f) return (why = "unknown dialog style '" + tk[i].text + "'", false);
        t_.styles |= f->bit;
      }
      return true;
    }
    if (EqualNoCase(key, "CONTROL")) return Control(tk, why);
    if (EqualNoCase(key, "ITEM")) {
      if (t_.controls.empty()) return (why = "ITEM before any CONTROL", false);
      ControlTemplate& c = t_.controls.back();
      if (c.kind != ControlKind::ComboBox && c.kind != ControlKind::ListBox)
        return (why = "ITEM on a control without a list", false);
      if (tk.size() != 2 || !tk[1].quoted) return (why = "ITEM needs one string", false);
      if (++items_ > kMaxItems) return (why = "too many items", false);
      c.items.push_back(tk[1].text);
      return true;
    }
    why = "unknown keyword '" + key + "'";
    return false;
  }

  // Takes either flag table, as N follows from the array; null for a string or an unknown name.
  template <size_t N>
  static const FlagName* FindFlag(const FlagName (&table)[N], const Token& t) {
    if (t.quoted) return nullptr;
    for (const FlagName& f : table)
      if (EqualNoCase(t.text, f.name)) return &f;
    return nullptr;
  }

  // The first eight tokens are positional, while the flags after them may come in any order. The
  // control joins the list only after all of them have passed.
  bool Control(const std::vector<Token>& tk, std::string& why) {
    if (tk.size() < 8) return (why = "CONTROL needs kind, id, text, x, y, width, height", false);
    if (t_.controls.size() >= kMaxControls) return (why = "too many controls", false);
    ControlTemplate c;
    const KindName* kind = nullptr;
    for (const KindName& k : kKinds)
      if (!tk[1].quoted && EqualNoCase(tk[1].text, k.name)) kind = &k;
    if (!kind) return (why = "unknown control kind '" + tk[1].text + "'", false);
    c.kind = kind->kind;
    c.styles = style::kVisible | kind->implied;
    // Only a bare - gives -1; a literal -1 is refused because the range starts at 0.
    if (!tk[2].quoted && tk[2].text == "-") c.id = -1;
    else if (!ParseInt(tk[2], 0, 65535, c.id)) return (why = "bad control id", false);
    if (!tk[3].quoted) return (why = "control text must be a string", false);
    c.text = tk[3].text;
    if (!ParseInt(tk[4], -kMaxCoordinate, kMaxCoordinate, c.x) ||
        !ParseInt(tk[5], -kMaxCoordinate, kMaxCoordinate, c.y) ||
        !ParseInt(tk[6], 0, kMaxCoordinate, c.width) || !ParseInt(tk[7], 0, kMaxCoordinate, c.height))
      return (why = "bad control rectangle", false);
    for (size_t i = 8; i < tk.size(); ++i) {
      const Token& f = tk[i];
      if (!f.quoted && EqualNoCase(f.text, "hidden")) {
        c.styles &= ~style::kVisible;
      } else if (!f.quoted && f.text.size() > 6 && EqualNoCase(f.text.substr(0, 6), "image=")) {
        // The size test above demands at least one character after the prefix: image=12 leaves 12
        // here, while a bare image= ends up as an unknown flag.
        Token n{f.text.substr(6), false};
        if (!ParseInt(n, 1, 65535, c.imageId)) return (why = "bad image id", false);
      } else if (const FlagName* flag = FindFlag(kControlFlags, f)) {
        c.styles |= flag->bit;
      } else {
        return (why = "unknown control flag '" + f.text + "'", false);
      }
    }
    t_.controls.push_back(std::move(c));
    return true;
  }

  DialogTemplate t_;
  bool sawSize_ = false;
  size_t items_ = 0;
};

// Writes the escapes that Tokenize reads. A raw newline must not get through, since Run cuts lines
// before quotes are looked at.
std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::optional<DialogTemplate> ParseDialogTemplate(std::string_view text, std::string* error) {
  return Parser().Run(text, error);
}

std::string FormatDialogTemplate(const DialogTemplate& t) {
  std::string out = "DIALOG " + std::to_string(t.width) + " " + std::to_string(t.height) + "\n";
  out += "CAPTION " + Quote(t.caption) + "\n";
  out += "FONT " + std::to_string(t.font.pointSize) + " " + Quote(t.font.face) + "\n";
  // Written even with no flags set, because without the line the parser would keep its default
  // styles.
  out += "STYLE";
  for (const FlagName& f : kDialogFlags)
    if (t.styles & f.bit) out += std::string(" ") + f.name;
  out += "\n";
  for (const ControlTemplate& c : t.controls) {
    const KindName* kind = nullptr;
    // Takes the matching name with the highest implied value: a push button with kDefault matches
    // both defbutton and button and becomes defbutton; without it only button matches. `kind`
    // stays null for ControlKind::Dialog, which has no name, and the control is left out.
    for (const KindName& k : kKinds)
      if (k.kind == c.kind && (c.styles & k.implied) == k.implied && (!kind || k.implied > kind->implied))
        kind = &k;
    if (!kind) continue;
    out += "CONTROL " + std::string(kind->name) + " " + (c.id < 0 ? "-" : std::to_string(c.id)) + " " +
           Quote(c.text) + " " + std::to_string(c.x) + " " + std::to_string(c.y) + " " +
           std::to_string(c.width) + " " + std::to_string(c.height);
    if (!(c.styles & style::kVisible)) out += " hidden";
    for (const FlagName& f : kControlFlags)
      if ((c.styles & f.bit) && !(kind->implied & f.bit)) out += std::string(" ") + f.name;
    if (c.imageId > 0) out += " image=" + std::to_string(c.imageId);
    out += "\n";
    // Must come right after the control's own line, as the parser gives an ITEM to the last
    // control read.
    for (const std::string& item : c.items) out += "ITEM " + Quote(item) + "\n";
  }
  return out;
}

// Passes no error string, so a missing resource and one that does not parse look alike to the
// caller.
std::optional<DialogTemplate> LoadDialogTemplate(std::string_view module, int id) {
  std::optional<std::string> bytes = FindResourceBytes(module, "DIALOG", id);
  if (!bytes) return std::nullopt;
  return ParseDialogTemplate(*bytes);
}

}  // namespace ui
