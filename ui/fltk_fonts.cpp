#include "ui/fltk_fonts.h"

#include <FL/Fl.H>
#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <map>
#include <string>

#include "platform/codepage.h"

namespace ui::fltk {
namespace {

// A language written in each ANSI code page, as fontconfig names it; its preferred face
// covers the code page's characters.
struct CodePageLanguage {
  uint32_t codePage;
  const char* language;
};
constexpr CodePageLanguage kLanguages[] = {
    {874, "th"},  {932, "ja"},  {936, "zh-cn"}, {949, "ko"},  {950, "zh-tw"}, {1250, "pl"}, {1251, "ru"},
    {1252, "en"}, {1253, "el"}, {1254, "tr"},   {1255, "he"}, {1256, "ar"},   {1257, "lt"}, {1258, "vi"},
};

const char* LanguageOf(uint32_t codePage) {
  for (const CodePageLanguage& entry : kLanguages)
    if (entry.codePage == codePage) return entry.language;
  return "en";
}

// The family of the first face, in fontconfig's order for "sans" in a language, that covers
// the language and is proportional (dialog layouts assume proportional digits and points);
// else the first that covers it; "sans" itself when none does.
std::string SansFamily(const char* language) {
  std::string family = "sans";
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return family;
  const auto* lang = reinterpret_cast<const FcChar8*>(language);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans"));
  FcPatternAddString(pattern, FC_LANG, lang);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  FcPatternDestroy(pattern);
  if (!sorted) return family;
  const char* covering = nullptr;
  for (int i = 0; i < sorted->nfont; ++i) {
    FcPattern* face = sorted->fonts[i];
    FcLangSet* langs = nullptr;
    FcChar8* name = nullptr;
    if (FcPatternGetLangSet(face, FC_LANG, 0, &langs) != FcResultMatch ||
        FcLangSetHasLang(langs, lang) != FcLangEqual ||
        FcPatternGetString(face, FC_FAMILY, 0, &name) != FcResultMatch || !name)
      continue;
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(face, FC_SPACING, 0, &spacing);  // absent: proportional
    if (spacing == FC_PROPORTIONAL) {
      covering = reinterpret_cast<const char*>(name);
      break;
    }
    if (!covering) covering = reinterpret_cast<const char*>(name);
  }
  if (covering) family = covering;
  FcFontSetDestroy(sorted);
  return family;
}

struct Faces {
  // FLTK keeps pointers to the names; its first character is the style (' ' regular, 'B' bold).
  std::string regularName, boldName;
  Fl_Font regular = FL_HELVETICA, bold = FL_HELVETICA_BOLD;
};

}  // namespace

Fl_Font FaceFor(const Font& font) {
  // Map nodes stay where they are, so the names FLTK points at do too.
  static std::map<std::string, Faces> byFamily;
  static std::map<uint32_t, const Faces*> byCodePage;
  static Fl_Font next = FL_FREE_FONT;
  uint32_t codePage = platform::GetAnsiCodePage();
  auto known = byCodePage.find(codePage);
  if (known == byCodePage.end()) {
    std::string family = SansFamily(LanguageOf(codePage));
    auto [it, added] = byFamily.try_emplace(family);
    Faces& faces = it->second;
    if (added) {
      faces.regularName = " " + family;
      faces.boldName = "B" + family;
      faces.regular = next++;
      faces.bold = next++;
      Fl::set_font(faces.regular, faces.regularName.c_str());
      Fl::set_font(faces.bold, faces.boldName.c_str());
    }
    known = byCodePage.emplace(codePage, &faces).first;
  }
  return font.bold ? known->second->bold : known->second->regular;
}

}  // namespace ui::fltk
