#include "ui/types.h"

namespace ui {

const char* ClassNameOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::Dialog: return "DIALOG";
    case ControlKind::PushButton:
    case ControlKind::RadioButton:
    case ControlKind::CheckBox:
    case ControlKind::GroupBox: return "BUTTON";
    case ControlKind::Edit: return "EDIT";
    case ControlKind::ComboBox: return "COMBOBOX";
    case ControlKind::ListBox: return "LISTBOX";
    case ControlKind::Text:
    case ControlKind::Picture:
    case ControlKind::EtchedLine:
    case ControlKind::SunkenLine:
    case ControlKind::Icon: return "STATIC";
  }
  return "STATIC";
}

}  // namespace ui

namespace ui {

BaseUnits BaseUnitsOf(const Font& font) {
  // Cell height is about 1.64 times the point size at 96 dpi and the average width of a
  // sans-serif dialog face 0.46 of that; rounded, 8 points give the usual 6 x 13.
  int points = font.pointSize > 0 && font.pointSize <= 72 ? font.pointSize : 8;
  int baseY = (points * 164 + 50) / 100;
  int baseX = (baseY * 46 + 50) / 100;
  return BaseUnits{baseX < 1 ? 1 : baseX, baseY < 1 ? 1 : baseY};
}

}  // namespace ui
