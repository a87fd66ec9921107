// The text resource scanner: any bytes scan, the arrays stay within the bytes' size, the
// English code never fills the localised array, and translating texts and a window tree with
// the result keeps item counts, item data and selection.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "texts/localised_texts.h"
#include "ui/window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kCodes[] = {"ENG", "DEU", "JPN", "UKR"};
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const char* code : kCodes) {
    quarn::LocalisedTextSet set;
    set.code = code;
    quarn::FillTextSet(set, bytes);
    if (set.english.size() > size || set.localised.size() > size) std::abort();
    if (set.code == "ENG" && !set.localised.empty()) std::abort();

    ui::Window list(ui::ControlKind::ListBox, 1, std::string("&").append(code), ui::Rect{},
                    ui::style::kVisible);
    for (size_t i = 0; i < set.english.size() && i < 64; ++i)
      list.SetItemData(list.AddItem(set.english[i]), intptr_t(i));
    const int count = list.ItemCount();
    if (count > 0) list.SetCurSel(count / 2);
    for (size_t i = 0; i < set.english.size(); ++i) {
      const std::string out = quarn::TranslateText(set, set.english[i]);
      std::string plain;
      for (char c : set.english[i])
        if (c != '&') plain += c;
      if (out != plain && out.empty()) std::abort();
    }
    quarn::TranslateWindowTree(set, list);
    if (list.ItemCount() != count || (count > 0 && list.CurSel() != count / 2)) std::abort();
    for (int i = 0; i < count; ++i)
      if (list.ItemData(i) != intptr_t(i)) std::abort();
  }
  return 0;
}
