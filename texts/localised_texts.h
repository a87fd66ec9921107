// The localised text set: the dialog captions of the "NLSData" resource in English and in the
// host's language, by entry number, and their application to a dialog's window tree. Any
// window text equal to an English entry becomes the entry of the same number in that language.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class Window;
}

namespace quarn {

/// The plug-in's text resource: type "NLSData", numeric id 5003.
inline constexpr const char* kTextResourceType = "NLSData";
inline constexpr int kTextResourceId = 5003;

struct LocalisedTextSet {
  std::string code;                    // section code of the language, e.g. "DEU"
  std::vector<std::string> english;    // by entry number; numbers without an entry are empty
  std::vector<std::string> localised;  // the language's section; empty for ENG or no section
};

/// The section code for a Windows language identifier (only its low 16 bits count): the code of
/// the last matching pair of the language table, "ENG" when no pair matches.
std::string_view LanguageCode(uint32_t languageId);

/// A text set for `languageId`, filled from text resource `resourceNumber` of the plug-in
/// module; it stays empty when the resource cannot be found. Null only when memory runs out.
/// Destroying the set is releasing the pointer.
std::unique_ptr<LocalisedTextSet> MakeTextSet(int resourceNumber, uint32_t languageId);

/// Scans resource bytes into the set: the [ENG] section into `english`, the section named by
/// `code` into `localised`. Running out of memory ends the scan; the set keeps what it has.
void FillTextSet(LocalisedTextSet& set, std::string_view bytes);

/// The text without its ampersands, replaced by the translation of the first English entry
/// equal to it when that translation exists and is not empty.
std::string TranslateText(const LocalisedTextSet& set, std::string_view text);

/// Translates the window's text and the items of an unsorted combo box or list box (keeping
/// selection and item data), then every child window in window-list order, recursively.
void TranslateWindowTree(const LocalisedTextSet& set, ui::Window& window);

}  // namespace quarn
