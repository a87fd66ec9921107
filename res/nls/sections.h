// The sections of the text resource in resource order, each with the Windows ANSI code page
// its texts are written in. The build converts res/nls/texts.txt (UTF-8) section by section
// into these code pages; the tests read the built resource back through the same table.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quarn::nls {

struct Section {
  std::string_view code;
  uint32_t codePage;
};

inline constexpr std::array<Section, 25> kSections{{
    {"ENG", 1252}, {"NLD", 1252}, {"FRA", 1252}, {"ITA", 1252}, {"JPN", 932},  {"CSY", 1250}, {"UKR", 1251},
    {"FIN", 1252}, {"SLV", 1250}, {"KOR", 949},  {"CHS", 936},  {"PTB", 1252}, {"PLK", 1250}, {"CHT", 950},
    {"ROM", 1250}, {"SKY", 1250}, {"RUS", 1251}, {"NOR", 1252}, {"ESN", 1252}, {"DAN", 1252}, {"HUN", 1250},
    {"SVE", 1252}, {"PTG", 1252}, {"DEU", 1252}, {"ELL", 1253},
}};

}  // namespace quarn::nls
