#include "ui/dialog_template_win32.h"

#include <string>

#include "ui/system_headers_win32.h"
#include "ui/text_codec.h"

namespace ui::win32 {
namespace {

// Pixels back to dialog units, rounded to nearest (the inverse of Dialog::MapDialogRect).
short ToUnits(int pixels, int unitsPerBase, int base) {
  return static_cast<short>(MulDiv(pixels, unitsPerBase, base));
}

void AppendText(std::vector<uint16_t>& out, const std::string& ansi) {
  for (wchar_t c : ToSystemText(ansi)) out.push_back(static_cast<uint16_t>(c));
  out.push_back(0);
}

void AppendDword(std::vector<uint16_t>& out, uint32_t value) {
  out.push_back(static_cast<uint16_t>(value & 0xFFFF));
  out.push_back(static_cast<uint16_t>(value >> 16));
}

// The predefined class atoms of dialog item templates.
uint16_t ClassAtom(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::RadioButton:
    case ControlKind::CheckBox:
    case ControlKind::GroupBox: return 0x0080;
    case ControlKind::Edit: return 0x0081;
    case ControlKind::ListBox: return 0x0083;
    case ControlKind::ComboBox: return 0x0085;
    default: return 0x0082;
  }
}

}  // namespace

std::wstring ToSystemText(std::string_view ansi) {
  const std::string utf8 = AnsiToDisplay(ansi);
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string FromSystemText(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n, nullptr,
                        nullptr);
  return DisplayToAnsi(utf8);
}

uint32_t ControlStyle(const Window& w) {
  const Styles s = w.Style();
  uint32_t ws = WS_CHILD;
  if (s & style::kVisible) ws |= WS_VISIBLE;
  if (s & style::kDisabled) ws |= WS_DISABLED;
  if (s & style::kTabStop) ws |= WS_TABSTOP;
  if (s & style::kGroup) ws |= WS_GROUP;
  if (s & style::kVScroll) ws |= WS_VSCROLL;
  // Check boxes are not the automatic kind: the window tree changes their state on a click and
  // the box follows it. Radio buttons are, so that the dialog manager checks the one the arrow
  // keys reach; their groups are the tree's, and the tree checks the same button.
  switch (w.Kind()) {
    case ControlKind::PushButton:
      return ws | BS_NOTIFY | ((s & style::kDefault) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    case ControlKind::RadioButton: return ws | BS_NOTIFY | BS_AUTORADIOBUTTON;
    case ControlKind::CheckBox: return ws | BS_NOTIFY | BS_CHECKBOX;
    case ControlKind::GroupBox: return ws | BS_GROUPBOX;
    case ControlKind::Edit:
      if (s & style::kBorder) ws |= WS_BORDER;
      if (s & style::kDigitsOnly) ws |= ES_NUMBER;
      if (s & style::kReadOnly) ws |= ES_READONLY;
      if (s & style::kMultiLine) ws |= ES_MULTILINE;
      if (s & style::kAutoHScroll) ws |= ES_AUTOHSCROLL;
      if (s & style::kCentered) ws |= ES_CENTER;
      return ws;
    case ControlKind::ComboBox:
      // Unsorted: the window tree keeps the order, sorted or not, and the list follows it.
      return ws | CBS_DROPDOWNLIST | WS_VSCROLL;
    case ControlKind::ListBox:
      if (s & style::kBorder) ws |= WS_BORDER;
      return ws | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    case ControlKind::Picture: return ws | SS_BITMAP | SS_CENTERIMAGE;
    case ControlKind::EtchedLine: return ws | SS_ETCHEDHORZ;
    case ControlKind::SunkenLine: return ws | SS_SUNKEN;
    case ControlKind::Icon: return ws | SS_ICON;
    case ControlKind::Text:
    case ControlKind::Dialog: break;
  }
  if (s & style::kCentered) return ws | SS_CENTER;
  if (s & style::kRightAligned) return ws | SS_RIGHT;
  return ws | SS_LEFT;
}

uint32_t ControlExStyle(const Window& w) {
  // Edits and lists with a border get the sunken client edge dialogs give them.
  if ((w.Kind() == ControlKind::Edit || w.Kind() == ControlKind::ListBox) && w.HasStyle(style::kBorder))
    return WS_EX_CLIENTEDGE;
  return 0;
}

uint32_t DialogStyle(const Window& root) {
  const Styles s = root.Style();
  // Visible from its creation on, so the automation client sees it shown.
  uint32_t ws = WS_POPUP | WS_VISIBLE | DS_SETFONT | DS_MODALFRAME;
  if (s & style::kCaption) ws |= WS_CAPTION;
  if (s & style::kSysMenu) ws |= WS_SYSMENU;
  return ws;
}

std::vector<uint16_t> BuildDialogTemplate(const Window& root, BaseUnits units) {
  std::vector<uint16_t> out;
  const std::vector<Window*> controls = root.Children();
  const Rect client = root.ClientRect();
  AppendDword(out, DialogStyle(root));
  AppendDword(out, 0);
  out.push_back(static_cast<uint16_t>(controls.size()));
  out.push_back(0);  // x and y: the place is set when the dialog opens
  out.push_back(0);
  out.push_back(static_cast<uint16_t>(ToUnits(client.Width(), 4, units.baseX)));
  out.push_back(static_cast<uint16_t>(ToUnits(client.Height(), 8, units.baseY)));
  out.push_back(0);  // no menu
  out.push_back(0);  // the dialog class
  AppendText(out, root.Text());
  const Font& font = root.GetFont();
  out.push_back(static_cast<uint16_t>(font.pointSize));
  AppendText(out, font.face);
  for (const Window* c : controls) {
    if (out.size() % 2) out.push_back(0);  // DWORD alignment
    AppendDword(out, ControlStyle(*c));
    AppendDword(out, ControlExStyle(*c));
    const Rect r = c->GetRect();
    out.push_back(static_cast<uint16_t>(ToUnits(r.left, 4, units.baseX)));
    out.push_back(static_cast<uint16_t>(ToUnits(r.top, 8, units.baseY)));
    out.push_back(static_cast<uint16_t>(ToUnits(r.Width(), 4, units.baseX)));
    out.push_back(static_cast<uint16_t>(ToUnits(r.Height(), 8, units.baseY)));
    out.push_back(static_cast<uint16_t>(c->Id()));  // -1 is 0xFFFF, the id of plain labels
    out.push_back(0xFFFF);
    out.push_back(ClassAtom(c->Kind()));
    // Lists take their entries, pictures their bitmap, after creation.
    AppendText(
        out, c->Kind() == ControlKind::Picture || c->Kind() == ControlKind::Icon ? std::string() : c->Text());
    out.push_back(0);  // no creation data
  }
  return out;
}

}  // namespace ui::win32
