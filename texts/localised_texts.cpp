#include "texts/localised_texts.h"

#include <algorithm>
#include <array>
#include <new>

#include "platform/resources.h"
#include "ui/window.h"
#include "contract/guarded.h"

namespace quarn {
namespace {

struct LanguagePair {
  uint16_t languageId;
  std::string_view code;
};

// Searched from first to last; the last matching pair wins. Codes without a section of the
// resource (ARA, ENU, ESL, ESP, HEB, HRV, NDL, THA, TRK) leave the texts in English, and the
// pairs that give ENG change nothing beyond what the default gives.
constexpr std::array<LanguagePair, 87> kLanguageTable{{
    {0x0009, "ENG"}, {0x0409, "ENG"}, {0x0809, "ENG"}, {0x0C09, "ENG"}, {0x1009, "ENG"}, {0x0409, "ENG"},
    {0x0409, "ENU"}, {0x0401, "ARA"}, {0x0801, "ARA"}, {0x0C01, "ARA"}, {0x1001, "ARA"}, {0x1401, "ARA"},
    {0x1801, "ARA"}, {0x1C01, "ARA"}, {0x2001, "ARA"}, {0x2401, "ARA"}, {0x2801, "ARA"}, {0x2C01, "ARA"},
    {0x3001, "ARA"}, {0x3401, "ARA"}, {0x3801, "ARA"}, {0x3C01, "ARA"}, {0x4001, "ARA"}, {0x0804, "CHS"},
    {0x0404, "CHT"}, {0x0405, "CSY"}, {0x0006, "DAN"}, {0x0406, "DAN"}, {0x0007, "DEU"}, {0x0407, "DEU"},
    {0x0008, "ELL"}, {0x0408, "ELL"}, {0x080A, "ESL"}, {0x100A, "ESL"}, {0x140A, "ESL"}, {0x180A, "ESL"},
    {0x1C0A, "ESL"}, {0x200A, "ESL"}, {0x240A, "ESL"}, {0x280A, "ESL"}, {0x2C0A, "ESL"}, {0x300A, "ESL"},
    {0x340A, "ESL"}, {0x380A, "ESL"}, {0x3C0A, "ESL"}, {0x400A, "ESL"}, {0x440A, "ESL"}, {0x480A, "ESL"},
    {0x4C0A, "ESL"}, {0x500A, "ESL"}, {0x000A, "ESP"}, {0x040A, "ESP"}, {0x0C0A, "ESP"}, {0x000B, "FIN"},
    {0x040B, "FIN"}, {0x000C, "FRA"}, {0x040C, "FRA"}, {0x040D, "HEB"}, {0x041A, "HRV"}, {0x000E, "HUN"},
    {0x040E, "HUN"}, {0x0010, "ITA"}, {0x0410, "ITA"}, {0x0011, "JPN"}, {0x0411, "JPN"}, {0x0012, "KOR"},
    {0x0412, "KOR"}, {0x0013, "NDL"}, {0x0413, "NLD"}, {0x0414, "NOR"}, {0x0015, "PLK"}, {0x0415, "PLK"},
    {0x0416, "PTB"}, {0x0016, "PTG"}, {0x0816, "PTG"}, {0x0018, "ROM"}, {0x0019, "RUS"}, {0x0419, "RUS"},
    {0x041B, "SKY"}, {0x0024, "SLV"}, {0x0424, "SLV"}, {0x001D, "SVE"}, {0x041D, "SVE"}, {0x041E, "THA"},
    {0x041F, "TRK"}, {0x0022, "UKR"}, {0x0422, "UKR"},
}};

constexpr const char* kPluginModule = "aac.dll";
constexpr std::string_view kEnglishCode = "ENG";
constexpr std::string_view kEnglishHeader = "[ENG]";
constexpr size_t kMaxWindowText = 999;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The scanner of the resource bytes: texts end at CR, LF or TAB; a section header opens a
// section; inside one, a text beginning with a digit is an entry and any other text ends it.
class Scanner {
 public:
  Scanner(LocalisedTextSet& set, size_t resourceSize)
      : set_(set), chosenHeader_("[" + set.code + "]"), resourceSize_(resourceSize) {}

  void Run(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\r' || c == '\n' || c == '\t') {
        EndText();
        continue;
      }
      if (c == '\\' && i + 1 < bytes.size()) {
        const char escaped = Unescape(bytes[i + 1]);
        if (escaped) {
          current_ += escaped;
          ++i;
          continue;
        }
      }
      current_ += c;
    }
    // A text still open at the end of the bytes is dropped.
  }

 private:
  enum class State { Outside, English, Chosen };

  static char Unescape(char c) {
    switch (c) {
      case 'n': return '\n';
      case 'r': return '\r';
      case 't': return '\t';
      default: return 0;
    }
  }

  void EndText() {
    if (current_.empty()) return;
    if (state_ != State::Outside) {
      if (IsDigit(current_[0])) {
        StoreEntry();
        current_.clear();
        return;
      }
      // Not an entry: the section ends and the text is looked at again as a header.
      state_ = State::Outside;
    }
    if (EqualsNoCase(current_, kEnglishHeader)) state_ = State::English;
    else if (EqualsNoCase(current_, chosenHeader_)) state_ = State::Chosen;
    current_.clear();
  }

  void StoreEntry() {
    size_t number = 0;
    size_t at = 0;
    for (; at < current_.size() && IsDigit(current_[at]); ++at)
      number = std::min(number * 10 + static_cast<size_t>(current_[at] - '0'), resourceSize_);
    // No entry number can reach the resource's size: the arrays never hold more places than
    // the resource has bytes, whatever number a damaged resource names.
    if (number >= resourceSize_) return;
    const size_t blank = current_.find(' ', at);
    std::vector<std::string>& texts = state_ == State::English ? set_.english : set_.localised;
    if (texts.size() <= number) texts.resize(number + 1);
    texts[number] = blank == std::string::npos ? std::string() : current_.substr(blank + 1);
  }

  LocalisedTextSet& set_;
  const std::string chosenHeader_;
  const size_t resourceSize_;
  State state_ = State::Outside;
  std::string current_;
};

}  // namespace

std::string_view LanguageCode(uint32_t languageId) {
  const uint16_t id = static_cast<uint16_t>(languageId & 0xFFFF);
  std::string_view code = kEnglishCode;
  for (const LanguagePair& pair : kLanguageTable)
    if (pair.languageId == id) code = pair.code;
  return code;
}

void FillTextSet(LocalisedTextSet& set, std::string_view bytes) {
  // Out of memory while storing: the set keeps what it has.
  GuardedRun([&] { Scanner(set, bytes.size()).Run(bytes); });
}

std::unique_ptr<LocalisedTextSet> MakeTextSet(int resourceNumber, uint32_t languageId) {
  std::unique_ptr<LocalisedTextSet> set(new (std::nothrow) LocalisedTextSet);
  if (!set) return nullptr;
  if (!GuardedRun([&] { set->code = LanguageCode(languageId); })) return nullptr;
  if (resourceNumber < 0) return set;
  if (auto bytes =
          platform::FindResource(kPluginModule, kTextResourceType, static_cast<uint32_t>(resourceNumber)))
    FillTextSet(*set, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  return set;
}

std::string TranslateText(const LocalisedTextSet& set, std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (char c : text)
    if (c != '&') plain += c;
  // Equal byte strings are equal strings of characters in every ANSI code page, double-byte
  // ones included, so a byte comparison is the comparison that counts characters as units.
  for (size_t i = 0; i < set.english.size(); ++i)
    if (set.english[i] == plain && i < set.localised.size() && !set.localised[i].empty())
      return set.localised[i];
  return plain;
}

void TranslateWindowTree(const LocalisedTextSet& set, ui::Window& window) {
  // A text longer than the tree translation reads is no caption; cutting it to that length
  // would lose its end, so it stays whole. An unchanged text is not set again, so edits do
  // not report a change that did not happen.
  if (window.Text().size() <= kMaxWindowText) {
    std::string translated = TranslateText(set, window.Text());
    if (translated != window.Text()) window.SetText(translated);
  }
  const bool list =
      EqualsNoCase(window.ClassName(), "COMBOBOX") || EqualsNoCase(window.ClassName(), "LISTBOX");
  // A sorted box keeps its items: inserting them again would reorder them.
  if (list && !window.HasStyle(ui::style::kSorted)) {
    const int selection = window.CurSel();
    for (int i = 0; i < window.ItemCount(); ++i) {
      const std::string translated = TranslateText(set, window.ItemText(i));
      const intptr_t data = window.ItemData(i);
      window.DeleteItem(i);
      window.InsertItem(i, translated);
      window.SetItemData(i, data);
    }
    // Deleting the selected item clears the selection; it comes back once all are in place.
    window.SetCurSel(selection);
  }
  for (ui::Window* child : window.Children()) TranslateWindowTree(set, *child);
}

}  // namespace quarn
