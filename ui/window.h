// A window of a dialog's window tree: the dialog itself or one of its controls, with the
// state a dialog reads and changes (text, enabled, visible, check, list items, selection,
// rectangle, font). The tree lives in memory with either back end; the FLTK back end mirrors
// every change into its widgets and feeds user input back through the same tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/api.h"
#include "ui/types.h"

namespace ui {

class Dialog;
class WindowPeer;

/// Returned by list operations that fail and by CurSel when nothing is selected.
inline constexpr int kNoItem = -1;

class QUARN_UI_API Window {
 public:
  Window(ControlKind kind, int id, std::string text, Rect rect, Styles styles);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  int Id() const { return id_; }
  ControlKind Kind() const { return kind_; }
  /// "BUTTON", "EDIT", "COMBOBOX", "LISTBOX", "STATIC" or "DIALOG".
  const char* ClassName() const { return ClassNameOf(kind_); }
  /// Template styles with kVisible and kDisabled reflecting the current state.
  Styles Style() const;
  bool HasStyle(Styles s) const { return (Style() & s) == s; }

  /// The window text: 8-bit ANSI bytes.
  const std::string& Text() const { return text_; }
  /// At most `maxChars` bytes of the text, as a text buffer of maxChars + 1 would hold.
  std::string GetText(size_t maxChars) const;
  /// Sets the text. An edit control sends Change to its dialog, whoever sets it.
  void SetText(std::string_view text);

  bool IsEnabled() const { return enabled_; }
  void Enable(bool enable);
  /// Whether the window itself is shown (its own visible flag).
  bool IsVisible() const { return visible_; }
  void Show(bool show);

  /// Check state of a radio button or check box: 0 clear, 1 checked.
  int CheckState() const { return check_; }
  bool IsChecked() const { return check_ != 0; }
  void SetCheck(int state);

  // Combo and list boxes. Indexes are 0-based; kNoItem for failures and "no selection".
  int ItemCount() const { return static_cast<int>(items_.size()); }
  /// Appends, or inserts in sorted place (case-insensitive) with kSorted; returns the index.
  int AddItem(std::string_view text);
  /// Inserts at `index` (-1 appends), never sorting; returns the index or kNoItem.
  int InsertItem(int index, std::string_view text);
  /// Removes an item; returns the remaining count or kNoItem. A selection on it is cleared,
  /// one after it moves up.
  int DeleteItem(int index);
  void ResetContent();
  /// The item's text; empty for an index out of range.
  std::string ItemText(int index) const;
  /// The item's data value; 0 for an index out of range.
  intptr_t ItemData(int index) const;
  bool SetItemData(int index, intptr_t data);
  /// Index of the first item whose text equals `text` (case-insensitive), or kNoItem.
  int FindItemExact(std::string_view text) const;
  int CurSel() const { return selection_; }
  /// Selects an item, or clears the selection with kNoItem. Returns the new selection, or
  /// kNoItem (selection cleared) for an index out of range, as a combo box does.
  /// Sends no notification: only the user's choice does.
  int SetCurSel(int index);

  /// Rectangle in pixels, in the client coordinates of the parent (screen place for the
  /// dialog window, where the client area starts at left, top).
  Rect GetRect() const { return rect_; }
  void SetRect(Rect rect);
  /// The client area: 0, 0, width, height.
  Rect ClientRect() const { return Rect{0, 0, rect_.Width(), rect_.Height()}; }

  const Font& GetFont() const { return font_; }
  void SetFont(const Font& font);

  /// Multi-line edit: tab stops in dialog units (an empty list means every 32 units).
  void SetTabStops(std::vector<int> dialogUnits);
  const std::vector<int>& TabStops() const { return tabStops_; }

  /// Picture: the bitmap file bytes (BMP) shown, loaded with the template.
  const std::vector<uint8_t>& Image() const { return image_; }
  /// Picture: the bitmap resource id; icon: the MB_ICON* value.
  int ImageId() const { return imageId_; }
  void SetImage(std::vector<uint8_t> bmp);

  bool HasFocus() const;

  Window* Parent() const { return parent_; }
  /// Children in window-list (tab) order; the parent owns them.
  std::vector<Window*> Children() const;
  /// The first child with this id, or null.
  Window* FindChild(int id) const;
  /// The dialog this window belongs to, or null before it is part of one.
  Dialog* OwnerDialog() const { return dialog_; }

  /// Adds a child at the end of the window list and returns it.
  Window* AddChild(std::unique_ptr<Window> child);
  /// Destroys a child (and its children); false if it is not a child of this window.
  bool DestroyChild(Window* child);

 private:
  friend class Dialog;
  friend class WindowPeer;
  struct Item {
    std::string text;
    intptr_t data = 0;
  };
  void Attach(Dialog* dialog);

  ControlKind kind_;
  int id_;
  std::string text_;
  Rect rect_;
  Styles styles_;  // template styles without the state bits
  bool enabled_;
  bool visible_;
  int check_ = 0;
  std::vector<Item> items_;
  int selection_ = kNoItem;
  Font font_;
  std::vector<int> tabStops_;
  std::vector<uint8_t> image_;
  int imageId_ = 0;
  Window* parent_ = nullptr;
  Dialog* dialog_ = nullptr;
  std::vector<std::unique_ptr<Window>> children_;
  WindowPeer* peer_ = nullptr;  // the back end's widget for this window, when shown
};

}  // namespace ui
