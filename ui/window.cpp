/*
 * Holds the state of one window in memory and passes visible changes on to whatever back end is
 * attached. The setters store the new value first and then call Update on the peer, so the peer
 * can read the finished state back from the window; with no peer bound, the window works from
 * memory alone. Ownership runs down the tree through children_, while the parent, dialog and peer
 * pointers are plain back references. A window learns its dialog only when it is attached through
 * AddChild or Attach, and until then edit notifications and focus queries do nothing.
 */
#include "ui/window.h"

#include <algorithm>

#include "ui/dialog.h"
#include "ui/window_peer.h"

namespace ui {
namespace {

// These two bits live in visible_ and enabled_. The constructor strips them from styles_ and
// Style() puts them back, so there is no second copy to fall out of step.
constexpr Styles kStateBits = style::kVisible | style::kDisabled;

unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Case-insensitive byte order, as list controls sort their entries.
int CompareNoCase(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Unsigned bytes make values above 127 sort after ASCII; a signed char would put them first.
    // Lower leaves them unchanged, so only A to Z fold.
    unsigned char ca = Lower(static_cast<unsigned char>(a[i]));
    unsigned char cb = Lower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

Window::Window(ControlKind kind, int id, std::string text, Rect rect, Styles styles)
    : kind_(kind),
      id_(id),
      text_(std::move(text)),
      rect_(rect),
      styles_(styles & ~kStateBits),
      enabled_((styles & style::kDisabled) == 0),
      visible_((styles & style::kVisible) != 0) {}

Window::~Window() {
  // Children go first, so their peers are released before this window's own. Left to the implicit
  // member destruction, they would outlive the parent's peer.
  children_.clear();
  if (peer_) peer_->Released(*this);
}

Styles Window::Style() const {
  return styles_ | (visible_ ? style::kVisible : 0) | (enabled_ ? 0 : style::kDisabled);
}

std::string Window::GetText(size_t maxChars) const {
  return text_.substr(0, std::min(maxChars, text_.size()));
}

void Window::SetText(std::string_view text) {
  text_.assign(text);
  if (peer_) peer_->Update(*this, WindowPeer::Aspect::Text);
  // Comes last so that a handler reading the control sees the new text. Setting identical text
  // notifies too.
  if (kind_ == ControlKind::Edit && dialog_) dialog_->Notify(id_, Notification::Change);
}

void Window::Enable(bool enable) {
  if (enabled_ == enable) return;
  enabled_ = enable;
  if (peer_) peer_->Update(*this, WindowPeer::Aspect::Enabled);
}

void Window::Show(bool show) {
  if (visible_ == show) return;
  visible_ = show;
  if (peer_) peer_->Update(*this, WindowPeer::Aspect::Visible);
}

void Window::SetCheck(int state) {
  check_ = state ? 1 : 0;
  if (peer_) peer_->Update(*this, WindowPeer::Aspect::Check);
}

int Window::AddItem(std::string_view text) {
  if (!(styles_ & style::kSorted)) return InsertItem(-1, text);
  // An equal entry lands after the existing ones: adding "apple" to "Apple", "Pear" gives index 1.
  // The search relies on the list already being in this order, which InsertItem does not enforce.
  auto at = std::upper_bound(items_.begin(), items_.end(), text, [](std::string_view t, const Item& item) {
    return CompareNoCase(t, item.text) < 0;
  });
  return InsertItem(static_cast<int>(at - items_.begin()), text);
}

int Window::InsertItem(int index, std::string_view text) {
  if (index == -1) index = ItemCount();
  if (index < 0 || index > ItemCount()) return kNoItem;
  items_.insert(items_.begin() + index, Item{std::string(text), 0});
  // Keeps the same item selected: with selection 2, inserting at 2 makes it 3. No selection is -1,
  // below any valid index, so it stays put.
  if (selection_ >= index) ++selection_;
  if (peer_) peer_->Update(*this, WindowPeer::Aspect::Items);
  return index;
}

int Window::DeleteItem(int index) {
  if (index < 0 || index >= ItemCount()) return kNoItem;
  items_.erase(items_.begin() + index);
  if (selection_ == index) selection_ = kNoItem;
  else if (selection_ > index) --selection_;
  if (peer_) peer_->Update(*this, WindowPeer::Aspect::Items);
  return ItemCount();
}

void Window::ResetContent() {
  items_.clear();
  selection_ = kNoItem;
  if (peer_) peer_->Update(*this, WindowPeer::Aspect::Items);
}

std::string Window::ItemText(int index) const {
  return index >= 0 && index < ItemCount() ? items_[index].text : std::string();
}

intptr_t Window::ItemData(int index) const {
  return index >= 0 && index < ItemCount() ? items_[index].data : 0;
}

bool Window::SetItemData(int index, intptr_t data) {
  if (index < 0 || index >= ItemCount()) return false;
  items_[index].data = data;
  return true;
}

int Window::FindItemExact(std::string_view text) const {
  // A linear scan, since items placed by InsertItem may be out of order even with kSorted.
  for (int i = 0; i < ItemCount(); ++i)
    if (CompareNoCase(items_[i].text, text) == 0) return i;
  return kNoItem;
}

int Window::SetCurSel(int index) {
  selection_ = index >= 0 && index < ItemCount() ? index : kNoItem;
  if (peer_) peer_->Update(*this, WindowPeer::Aspect::Selection);
  return index == selection_ ? index : kNoItem;
}

void Window::SetRect(Rect rect) {
  rect_ = rect;
  if (peer_) peer_->Update(*this, WindowPeer::Aspect::Rect);
}

void Window::SetFont(const Font& font) {
  font_ = font;
  if (peer_) peer_->Update(*this, WindowPeer::Aspect::Font);
}

void Window::SetTabStops(std::vector<int> dialogUnits) {
  tabStops_ = std::move(dialogUnits);
  if (peer_) peer_->Update(*this, WindowPeer::Aspect::TabStops);
}

void Window::SetImage(std::vector<uint8_t> bmp) {
  image_ = std::move(bmp);
  if (peer_) peer_->Update(*this, WindowPeer::Aspect::Image);
}

bool Window::HasFocus() const { return dialog_ && dialog_->Focus() == this; }

std::vector<Window*> Window::Children() const {
  std::vector<Window*> out;
  out.reserve(children_.size());
  // The list is a copy, but the pointers are not owning and dangle once a child is destroyed.
  for (const auto& child : children_) out.push_back(child.get());
  return out;
}

Window* Window::FindChild(int id) const {
  for (const auto& child : children_)
    if (child->id_ == id) return child.get();
  return nullptr;
}

Window* Window::AddChild(std::unique_ptr<Window> child) {
  Window* added = child.get();
  added->parent_ = this;
  children_.push_back(std::move(child));
  // Sets the dialog on the whole subtree before ControlAdded runs, which is called once, for the
  // top window only.
  added->Attach(dialog_);
  if (dialog_) dialog_->ControlAdded(added);
  return added;
}

bool Window::DestroyChild(Window* child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [child](const std::unique_ptr<Window>& c) { return c.get() == child; });
  if (it == children_.end()) return false;
  // Runs while the child is still alive and listed, so the dialog can still use the pointer.
  if (dialog_) dialog_->ControlDestroying(child);
  // Taking ownership here delays the destructor until return, when the emptied slot is already
  // gone from children_.
  std::unique_ptr<Window> doomed = std::move(*it);
  children_.erase(it);
  return true;
}

void Window::Attach(Dialog* dialog) {
  dialog_ = dialog;
  for (auto& child : children_) child->Attach(dialog);
}

}  // namespace ui
