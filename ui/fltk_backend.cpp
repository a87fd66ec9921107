// The FLTK back end: each modal run gets a real window whose widgets mirror the window
// tree. Code changes reach the widgets through their peers; user input comes back through
// widget callbacks and the focus tracking below, into the same notifications the headless
// back end sends.
#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Multiline_Input.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Round_Button.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <FL/fl_draw.H>

#include <cassert>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <unordered_map>
#include <utility>

#include "ui/bmp.h"
#include "ui/fltk_fonts.h"
#include "ui/fltk_widgets.h"
#include "ui/keyboard.h"
#include "ui/modal_run.h"
#include "ui/system_backend.h"
#include "ui/text_codec.h"
#include "ui/window_peer.h"

namespace ui {
namespace {

using fltk::DialogWindow;
using fltk::FaceFor;

class FltkRun;

// Pixel size of the FLTK face drawn for a dialog font: the largest whose average character
// width (over the alphabet) stays within the font's base unit, so texts fit the rectangles
// laid out for that font.
int FontPixels(const Font& font) {
  static std::map<std::pair<Fl_Font, int>, int> sizes;
  auto key = std::make_pair(FaceFor(font), font.pointSize);
  if (auto it = sizes.find(key); it != sizes.end()) return it->second;
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  BaseUnits units = BaseUnitsOf(font);
  int size = units.baseY;
  for (; size > 6; --size) {
    fl_font(key.first, size);
    if (fl_width(kAlphabet) / 52.0 <= units.baseX) break;
  }
  sizes[key] = size;
  return size;
}

// FLTK reads '&' in labels as a shortcut mark, as dialogs do; a menu needs it doubled to
// show a plain one.
std::string MenuLabel(std::string_view ansi) {
  std::string out;
  for (char c : AnsiToDisplay(ansi)) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

class Peer final : public WindowPeer {
 public:
  /// Binds the window to the widget; the run that made it owns the peer.
  Peer(FltkRun& run, Window& window, Fl_Widget* widget);
  /// Brings the widget to the window's state.
  void ApplyAll();
  void Update(Window& window, Aspect what) override;
  void Released(Window& window) override;
  Fl_Widget* widget() const { return widget_; }
  Window& window() const { return window_; }
  /// Copies what the user did to the widget into the window and notifies.
  void FromWidget();
  /// Lets go of the widget without deleting it (the dialog window deletes its children),
  /// before the run deletes the peer.
  void Detach();

 private:
  void ApplyText();
  void ApplyItems();
  void ApplySelection();
  void ApplyRect();

  FltkRun& run_;
  Window& window_;
  Fl_Widget* widget_;
  std::string label_;                    // UTF-8 label the widget points at
  std::vector<std::string> itemLabels_;  // combo menu labels
  std::vector<Fl_Menu_Item> menu_;
  std::unique_ptr<Fl_RGB_Image> image_;
};

class FltkRun {
 public:
  explicit FltkRun(DialogRun& run) : run(run) {}
  DialogRun& run;
  std::unique_ptr<DialogWindow> window;
  std::unordered_map<Fl_Widget*, std::unique_ptr<Peer>> peers;  // of the controls
  std::unique_ptr<Peer> rootPeer;                               // of the dialog window

  Dialog& dialog() const { return run.dialog(); }
  Peer* Find(Fl_Widget* w) const {
    auto it = peers.find(w);
    return it == peers.end() ? nullptr : it->second.get();
  }
  void MakePeer(Window& w);
};

FltkRun* Innermost() {
  if (OpenRuns().empty()) return nullptr;
  DialogRun* run = OpenRuns().back();
  return static_cast<FltkRun*>(run->data);
}

// The model's focus follows FLTK's when the user moved it: after mouse and key events, and
// at the start of every widget callback (a combo box moves the focus and then runs its menu
// inside one event). When the window is activated FLTK picks a control of its own; the
// control that had the focus gets it back instead, as a dialog does (after the event, and
// after every turn of the loop, since FLTK also moves it outside events).
void SyncFocus() {
  FltkRun* run = Innermost();
  if (!run || run->run.Ended()) return;
  Peer* peer = run->Find(Fl::focus());
  if (peer && run->dialog().Focus() != &peer->window()) {
    run->dialog().SetFocus(&peer->window());
    run->window->redraw();  // the default frame follows a focused push button
  }
}

void RestoreFocus() {
  FltkRun* run = Innermost();
  if (!run || run->run.Ended() || !run->dialog().Focus()) return;
  auto* peer = static_cast<Peer*>(WindowPeer::Of(*run->dialog().Focus()));
  if (peer && Fl::focus() != peer->widget() && run->window->contains(Fl::focus()))
    peer->widget()->take_focus();
}

// The key of the current FLTK event as the dialog manager reads it; nothing for keys it leaves
// alone (with Ctrl, function keys other than F4, keys that type nothing).
// The dialog manager's keys and FLTK's key symbols, both ways; the first symbol of a key is
// the one a synthesized press sends.
struct KeySymbol {
  Key key;
  int symbol;
};
constexpr KeySymbol kKeySymbols[] = {
    {Key::Tab, FL_Tab},     {Key::Tab, 0xfe20},  // ISO_Left_Tab: Shift+Tab on some layouts
    {Key::Enter, FL_Enter}, {Key::Enter, FL_KP_Enter}, {Key::Escape, FL_Escape}, {Key::Space, ' '},
    {Key::Left, FL_Left},   {Key::Right, FL_Right},    {Key::Up, FL_Up},         {Key::Down, FL_Down},
    {Key::Home, FL_Home},   {Key::End, FL_End},        {Key::F4, FL_F + 4},
};

std::optional<KeyStroke> StrokeOfEvent() {
  const int state = Fl::event_state();
  if (state & (FL_CTRL | FL_META)) return std::nullopt;
  KeyStroke stroke;
  stroke.shift = (state & FL_SHIFT) != 0;
  stroke.alt = (state & FL_ALT) != 0;
  const int key = Fl::event_key();
  for (const KeySymbol& k : kKeySymbols)
    if (k.symbol == key) {
      stroke.key = k.key;
      return stroke;
    }
  // The typed character; with Alt some layouts type nothing, so the key's own letter.
  std::string typed = DisplayToAnsi(std::string(Fl::event_text(), Fl::event_length()));
  if (typed.size() == 1 && static_cast<unsigned char>(typed[0]) >= ' ' && typed[0] != 0x7f) {
    stroke.ch = typed[0];
  } else if (stroke.alt && key > ' ' && key < 0x7f) {
    stroke.ch = static_cast<char>(key);
  } else {
    return std::nullopt;
  }
  return stroke;
}

// Keys go to the dialog manager first, as they do in a dialog; what it leaves goes to the
// control with the focus. An open list (a menu holding the grab) has the keys to itself.
bool DialogKey(Fl_Window* window) {
  FltkRun* run = Innermost();
  if (!run || run->run.Ended() || Fl::grab() || window != run->window.get()) return false;
  SyncFocus();
  std::optional<KeyStroke> stroke = StrokeOfEvent();
  return stroke && HandleDialogKey(run->dialog(), *stroke);
}

int DispatchEvent(int event, Fl_Window* window) {
  if (event == FL_KEYBOARD && DialogKey(window)) return 1;
  int handled = Fl::handle_(event, window);
  switch (event) {
    case FL_PUSH:
    case FL_RELEASE:
    case FL_KEYBOARD:
    case FL_SHORTCUT: SyncFocus(); break;
    case FL_FOCUS: RestoreFocus(); break;
    default: break;
  }
  return handled;
}

void WidgetCallback(Fl_Widget*, void* data) {
  SyncFocus();
  static_cast<Peer*>(data)->FromWidget();
}

Peer::Peer(FltkRun& run, Window& window, Fl_Widget* widget) : run_(run), window_(window), widget_(widget) {
  WindowPeer::Bind(window, this);
  if (widget_ != run.window.get()) widget_->callback(WidgetCallback, this);
}

void Peer::ApplyAll() {
  ApplyText();
  Update(window_, Aspect::Font);
  Update(window_, Aspect::Enabled);
  Update(window_, Aspect::Visible);
  Update(window_, Aspect::Check);
  ApplyItems();
  Update(window_, Aspect::Image);
  Update(window_, Aspect::TabStops);
}

void Peer::ApplyText() {
  std::string text = AnsiToDisplay(window_.Text());
  switch (window_.Kind()) {
    case ControlKind::Edit:
      if (window_.HasStyle(style::kMultiLine) && window_.HasStyle(style::kReadOnly)) {
        static_cast<fltk::TextView*>(widget_)->text = text;
        widget_->redraw();
      } else {
        auto* input = static_cast<Fl_Input_*>(widget_);
        if (text != input->value()) input->value(text.c_str());  // keeps the cursor otherwise
      }
      return;
    case ControlKind::ComboBox:
    case ControlKind::ListBox: return;
    default:
      label_ = text;
      widget_->label(label_.c_str());  // the title, for the dialog window
      widget_->redraw();
      if (widget_->parent()) widget_->parent()->redraw();
  }
}

void Peer::ApplyItems() {
  if (window_.Kind() == ControlKind::ComboBox) {
    auto* choice = static_cast<Fl_Choice*>(widget_);
    itemLabels_.clear();
    for (int i = 0; i < window_.ItemCount(); ++i) itemLabels_.push_back(MenuLabel(window_.ItemText(i)));
    menu_.assign(itemLabels_.size() + 1, Fl_Menu_Item{});
    for (size_t i = 0; i < itemLabels_.size(); ++i) menu_[i].text = itemLabels_[i].c_str();
    choice->menu(menu_.data());
  } else if (window_.Kind() == ControlKind::ListBox) {
    auto* browser = static_cast<Fl_Hold_Browser*>(widget_);
    browser->clear();
    for (int i = 0; i < window_.ItemCount(); ++i) browser->add(AnsiToDisplay(window_.ItemText(i)).c_str());
  } else {
    return;
  }
  ApplySelection();
}

void Peer::ApplySelection() {
  int sel = window_.CurSel();
  if (window_.Kind() == ControlKind::ComboBox) {
    auto* choice = static_cast<Fl_Choice*>(widget_);
    if (sel >= 0) choice->value(sel);
    else choice->value(static_cast<const Fl_Menu_Item*>(nullptr));
  } else if (window_.Kind() == ControlKind::ListBox) {
    static_cast<Fl_Hold_Browser*>(widget_)->value(sel + 1);
  }
  widget_->redraw();
}

void Peer::ApplyRect() {
  Rect r = window_.GetRect();
  if (widget_ == run_.window.get()) {
    run_.window->size(r.Width(), r.Height());
    return;
  }
  int h = r.Height();
  // A combo box's rectangle includes its drop-down list; the closed box is one line high.
  if (window_.Kind() == ControlKind::ComboBox) h = BaseUnitsOf(window_.GetFont()).baseY + 8;
  if (h < 2 && (window_.Kind() == ControlKind::EtchedLine || window_.Kind() == ControlKind::SunkenLine))
    h = 2;
  int x = r.left, w = r.Width();
  if (window_.Kind() == ControlKind::Text && !window_.HasStyle(style::kCentered)) {
    x -= 3, w += 6;  // FLTK insets left- and right-aligned labels by 3 pixels
  }
  widget_->resize(x, r.top, w, h);
  if (widget_->parent()) widget_->parent()->redraw();
}

void Peer::Update(Window&, Aspect what) {
  switch (what) {
    case Aspect::Text: ApplyText(); break;
    case Aspect::Enabled:
      if (widget_ == run_.window.get()) break;
      if (window_.IsEnabled()) widget_->activate();
      else widget_->deactivate();
      break;
    case Aspect::Visible:
      if (widget_ == run_.window.get()) break;
      if (window_.IsVisible()) widget_->show();
      else widget_->hide();
      if (widget_->parent()) widget_->parent()->redraw();
      break;
    case Aspect::Check:
      if (window_.Kind() == ControlKind::CheckBox || window_.Kind() == ControlKind::RadioButton)
        static_cast<Fl_Button*>(widget_)->value(window_.CheckState());
      break;
    case Aspect::Items: ApplyItems(); break;
    case Aspect::Selection: ApplySelection(); break;
    case Aspect::Rect: ApplyRect(); break;
    case Aspect::Font: {
      const Font& font = window_.GetFont();
      widget_->labelfont(FaceFor(font));
      widget_->labelsize(FontPixels(font));
      if (auto* input = dynamic_cast<Fl_Input_*>(widget_)) {
        input->textfont(FaceFor(font));
        input->textsize(FontPixels(font));
      } else if (auto* menu = dynamic_cast<Fl_Menu_*>(widget_)) {
        menu->textfont(FaceFor(font));
        menu->textsize(FontPixels(font));
      } else if (auto* browser = dynamic_cast<Fl_Browser_*>(widget_)) {
        browser->textfont(FaceFor(font));
        browser->textsize(FontPixels(font));
      }
      ApplyRect();
      break;
    }
    case Aspect::TabStops:
      if (auto* view = dynamic_cast<fltk::TextView*>(widget_)) {
        auto pixels = [this](int du) { return run_.dialog().MapDialogRect(Rect{0, 0, du, 0}).right; };
        view->tabStops.clear();
        for (int du : window_.TabStops()) view->tabStops.push_back(pixels(du));
        view->defaultTab = pixels(32);
        view->redraw();
      }
      break;
    case Aspect::Image:
      if (window_.Kind() == ControlKind::Picture) {
        std::optional<RgbImage> decoded = DecodeBmp(window_.Image());
        if (decoded) decoded = PictureForUnits(*decoded, run_.dialog().GetBaseUnits());
        widget_->image(nullptr);
        image_.reset();
        if (decoded && decoded->width > 0) {
          // An Fl_RGB_Image only points at its pixels; the copy owns its own.
          Fl_RGB_Image view(decoded->rgb.data(), decoded->width, decoded->height, 3);
          image_.reset(static_cast<Fl_RGB_Image*>(view.copy()));
          widget_->image(image_.get());
          widget_->align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT | FL_ALIGN_CLIP);
        }
        widget_->redraw();
      }
      break;
  }
}

void Peer::FromWidget() {
  Dialog& dialog = run_.dialog();
  switch (window_.Kind()) {
    case ControlKind::PushButton: dialog.Notify(window_.Id(), Notification::Clicked); break;
    case ControlKind::RadioButton:
    case ControlKind::CheckBox:
      // The widget toggled itself; the click changes the window's state from its own.
      dialog.Notify(window_.Id(), Notification::Clicked);
      break;
    case ControlKind::Edit: {
      auto* input = dynamic_cast<Fl_Input_*>(widget_);
      if (input) window_.SetText(DisplayToAnsi(input->value()));
      break;
    }
    case ControlKind::ComboBox: {
      auto* choice = static_cast<Fl_Choice*>(widget_);
      window_.SetCurSel(choice->value());
      dialog.Notify(window_.Id(), Notification::SelChange);
      break;
    }
    case ControlKind::ListBox: {
      auto* browser = static_cast<Fl_Hold_Browser*>(widget_);
      window_.SetCurSel(browser->value() - 1);
      dialog.Notify(window_.Id(), Notification::SelChange);
      break;
    }
    default: break;
  }
}

void Peer::Released(Window& window) {
  WindowPeer::Bind(window, nullptr);
  FltkRun& run = run_;
  Fl_Widget* const widget = widget_;
  // Either deletes this peer: nothing of it is used after.
  if (widget == run.window.get()) {
    run.rootPeer.reset();
    return;
  }
  if (widget->parent()) widget->parent()->remove(widget);
  Fl::delete_widget(widget);
  run.peers.erase(widget);
}

void Peer::Detach() {
  WindowPeer::Bind(window_, nullptr);
  // The widget outlives its peer until the window goes: hiding it still sends events (an edit
  // that loses the focus calls back), which must not reach the peer deleted after this.
  if (widget_ != run_.window.get()) widget_->callback([](Fl_Widget*, void*) {}, nullptr);
}

Fl_Widget* MakeWidget(const Window& w) {
  Rect r = w.GetRect();
  int x = r.left, y = r.top, width = r.Width() > 0 ? r.Width() : 1, height = r.Height() > 0 ? r.Height() : 1;
  Styles s = w.Style();
  switch (w.Kind()) {
    case ControlKind::PushButton: {
      auto* b = new fltk::PushButton(x, y, width, height);
      Dialog* dialog = w.OwnerDialog();
      const int id = w.Id();
      b->drawnAsDefault = [dialog, id] { return dialog && dialog->DefaultId() == id; };
      return b;
    }
    case ControlKind::RadioButton: {
      auto* b = new Fl_Round_Button(x, y, width, height);
      b->type(FL_TOGGLE_BUTTON);
      b->down_box(FL_ROUND_DOWN_BOX);
      return b;
    }
    case ControlKind::CheckBox: return new Fl_Check_Button(x, y, width, height);
    case ControlKind::GroupBox: {
      auto* g = new fltk::GroupFrame(x, y, width, height);
      g->box(FL_NO_BOX);
      return g;
    }
    case ControlKind::Edit: {
      Fl_Widget* made;
      if ((s & style::kMultiLine) && (s & style::kReadOnly)) {
        made = new fltk::TextView(x, y, width, height);
      } else if (s & style::kMultiLine) {
        made = new Fl_Multiline_Input(x, y, width, height);
      } else {
        auto* e = new fltk::EditBox(x, y, width, height);
        e->digitsOnly = (s & style::kDigitsOnly) != 0;
        e->centered = (s & style::kCentered) != 0;
        made = e;
      }
      if (auto* input = dynamic_cast<Fl_Input_*>(made)) {
        input->when(FL_WHEN_CHANGED);
        input->readonly((s & style::kReadOnly) != 0);
      }
      made->box((s & style::kBorder) ? FL_DOWN_BOX : FL_FLAT_BOX);
      made->color((s & style::kReadOnly) ? FL_BACKGROUND_COLOR : FL_BACKGROUND2_COLOR);
      return made;
    }
    case ControlKind::ComboBox: {
      auto* c = new fltk::DropDownList(x, y, width, height);
      c->down_box(FL_BORDER_BOX);
      c->when(FL_WHEN_RELEASE | FL_WHEN_NOT_CHANGED);
      return c;
    }
    case ControlKind::ListBox: {
      auto* b = new Fl_Hold_Browser(x, y, width, height);
      b->format_char(0);
      return b;
    }
    case ControlKind::Picture: return new Fl_Box(FL_NO_BOX, x, y, width, height, nullptr);
    case ControlKind::EtchedLine: return new Fl_Box(FL_ENGRAVED_FRAME, x, y, width, height, nullptr);
    case ControlKind::SunkenLine: return new Fl_Box(FL_THIN_DOWN_FRAME, x, y, width, height, nullptr);
    case ControlKind::Icon: {
      auto* i = new fltk::IconBox(x, y, width, height);
      i->icon = static_cast<unsigned>(w.ImageId());
      return i;
    }
    case ControlKind::Text:
    case ControlKind::Dialog: break;
  }
  auto* text = new Fl_Box(FL_NO_BOX, x, y, width, height, nullptr);
  Fl_Align align = FL_ALIGN_INSIDE | FL_ALIGN_TOP | FL_ALIGN_WRAP;
  if (s & style::kCentered)
    ;
  else if (s & style::kRightAligned) align |= FL_ALIGN_RIGHT;
  else align |= FL_ALIGN_LEFT;
  text->align(align);
  return text;
}

void FltkRun::MakePeer(Window& w) {
  Fl_Widget* widget = MakeWidget(w);
  std::unique_ptr<Peer>& peer = peers[widget];
  peer = std::make_unique<Peer>(*this, w, widget);
  peer->ApplyAll();
}

using Task = std::function<void()>;

// Tasks waiting on a timer, by the pointer the timer holds, and tasks that came due while the
// innermost run was ending: those wait for the run below it to go on waiting. Never destroyed:
// tasks left at exit are neither run nor torn down after what their captures refer to.
std::map<Task*, std::unique_ptr<Task>>& PendingTasks() {
  static auto* pending = new std::map<Task*, std::unique_ptr<Task>>;
  return *pending;
}

std::vector<std::unique_ptr<Task>>& DeferredTasks() {
  static auto* deferred = new std::vector<std::unique_ptr<Task>>;
  return *deferred;
}

void RunTask(void* data);

void ArmTask(std::unique_ptr<Task> task, double seconds) {
  Task* key = task.get();
  PendingTasks().emplace(key, std::move(task));
  Fl::add_timeout(seconds, RunTask, key);
}

void RunTask(void* data) {
  auto it = PendingTasks().find(static_cast<Task*>(data));
  // Every timer of RunTask is armed with a pending task and removed with it.
  assert(it != PendingTasks().end());
  if (it == PendingTasks().end()) return;
  std::unique_ptr<Task> task = std::move(it->second);
  PendingTasks().erase(it);
  if (!OpenRuns().empty() && OpenRuns().back()->Ended()) {
    DeferredTasks().push_back(std::move(task));
    return;
  }
  try {
    (*task)();
  } catch (...) {
    if (!OpenRuns().empty()) OpenRuns().back()->End(-1);
  }
}

void ArmDeferredTasks() {
  for (std::unique_ptr<Task>& task : std::exchange(DeferredTasks(), {})) ArmTask(std::move(task), 0.0);
}

class Fltk final : public Backend {
 public:
  bool CanShow() override { return DisplayAvailable(); }

  bool Open(DialogRun& run) override {
    fl_open_display();
    static bool once = [] {
      Fl::event_dispatch(DispatchEvent);
      Fl::background(212, 208, 200);
      Fl::visible_focus(1);
      return true;
    }();
    (void)once;
    auto* fr = new FltkRun(run);
    run.data = fr;
    Window& root = *run.dialog().Root();
    Rect client = root.ClientRect();
    fr->window = std::make_unique<DialogWindow>(client.Width() > 0 ? client.Width() : 1,
                                                client.Height() > 0 ? client.Height() : 1);
    DialogWindow* win = fr->window.get();
    win->begin();
    for (Window* child : root.Children()) fr->MakePeer(*child);
    win->end();
    fr->rootPeer = std::make_unique<Peer>(*fr, root, win);
    fr->rootPeer->ApplyAll();
    // The close box is a Cancel command, as it is for dialogs.
    win->callback(
        [](Fl_Widget*, void* data) {
          static_cast<DialogRun*>(data)->dialog().Notify(IDCANCEL, Notification::Clicked);
        },
        &run);
    win->set_modal();
    // Centred over the dialog below it, or on the screen.
    int cx = Fl::w() / 2, cy = Fl::h() / 2;
    if (OpenRuns().size() >= 2) {
      if (auto* below = static_cast<FltkRun*>(OpenRuns()[OpenRuns().size() - 2]->data)) {
        cx = below->window->x() + below->window->w() / 2;
        cy = below->window->y() + below->window->h() / 2;
      }
    }
    win->position(cx - win->w() / 2 > 0 ? cx - win->w() / 2 : 0,
                  cy - win->h() / 2 > 0 ? cy - win->h() / 2 : 0);
    win->show();
    // Let it map before anyone looks at it.
    for (int i = 0; i < 100 && !win->visible(); ++i) Fl::wait(0.02);
    Fl::flush();
    XSync(fl_display, False);
    Fl::check();
    FocusChanged(run, run.dialog().Focus());
    return true;
  }

  void Loop(DialogRun& run) override {
    NotifyDialogOpened(run);
    auto* fr = static_cast<FltkRun*>(run.data);
    while (!run.Ended() && fr->window->shown()) {
      ArmDeferredTasks();
      Fl::wait(0.05);
      // User input has been followed by now; any other difference is FLTK's own choice.
      RestoreFocus();
    }
    if (!run.Ended()) run.End(IDCANCEL);
  }

  void Close(DialogRun& run) override {
    auto* fr = static_cast<FltkRun*>(run.data);
    run.data = nullptr;
    if (!fr) return;
    for (auto& [widget, peer] : fr->peers) peer->Detach();
    fr->peers.clear();
    if (fr->rootPeer) fr->rootPeer->Detach();
    fr->rootPeer.reset();
    fr->window->hide();
    fr->window.reset();
    delete fr;
    Fl::check();
  }

  void ControlAdded(DialogRun& run, Window& control) override {
    auto* fr = static_cast<FltkRun*>(run.data);
    if (!fr) return;
    fr->window->begin();
    fr->MakePeer(control);
    fr->window->end();
    fr->window->redraw();
  }

  void FocusChanged(DialogRun& run, Window* control) override {
    auto* fr = static_cast<FltkRun*>(run.data);
    if (!fr || !control) return;
    auto* peer = static_cast<Peer*>(WindowPeer::Of(*control));
    if (peer && Fl::focus() != peer->widget() && fr->window->shown()) peer->widget()->take_focus();
    fr->window->redraw();  // the default frame follows a focused push button
  }

  void Post(std::function<void()> task, int delayMs) override {
    ArmTask(std::make_unique<Task>(std::move(task)), delayMs > 0 ? delayMs / 1000.0 : 0.0);
  }

  void DropTasks() override {
    // Taken out before deleting: a task's captures may post again as they go, and those
    // tasks are dropped too rather than left on a timer for the next run.
    while (!PendingTasks().empty() || !DeferredTasks().empty()) {
      auto pending = std::exchange(PendingTasks(), {});
      auto deferred = std::exchange(DeferredTasks(), {});
      for (const auto& [key, task] : pending) Fl::remove_timeout(RunTask, key);
    }
  }

  // User actions go through the widgets' own callbacks.
  void Click(Window& control) override {
    control.OwnerDialog()->SetFocus(&control);
    auto* peer = static_cast<Peer*>(WindowPeer::Of(control));
    if (!peer) return Backend::Click(control);
    if (auto* b = dynamic_cast<Fl_Button*>(peer->widget()); b && control.Kind() != ControlKind::PushButton)
      b->value(!b->value());
    peer->widget()->do_callback();
  }

  void Select(Window& control, int index) override {
    control.OwnerDialog()->SetFocus(&control);
    auto* peer = static_cast<Peer*>(WindowPeer::Of(control));
    if (!peer) return Backend::Select(control, index);
    if (auto* choice = dynamic_cast<Fl_Choice*>(peer->widget())) choice->value(index);
    if (auto* browser = dynamic_cast<Fl_Hold_Browser*>(peer->widget())) browser->value(index + 1);
    peer->widget()->do_callback();
  }

  // A key as X would deliver it: the event fields FLTK reads, then its dispatch.
  void PressKey(Dialog& dialog, const KeyStroke& key) override {
    auto* fr = static_cast<FltkRun*>(DialogRun::Of(dialog)->data);
    if (!fr) return Backend::PressKey(dialog, key);
    static char text[2];
    text[0] = text[1] = 0;
    int sym = 0;
    if (key.key == Key::Char) {
      text[0] = key.ch;
      sym = key.ch >= 'A' && key.ch <= 'Z' ? key.ch - 'A' + 'a' : static_cast<unsigned char>(key.ch);
    } else {
      for (const KeySymbol& k : kKeySymbols)
        if (k.key == key.key && !sym) sym = k.symbol;
      if (key.key == Key::Space) text[0] = ' ';
    }
    Fl::e_keysym = Fl::e_original_keysym = sym;
    Fl::e_state = (key.shift ? FL_SHIFT : 0) | (key.alt ? FL_ALT : 0);
    Fl::e_text = text;
    Fl::e_length = text[0] ? 1 : 0;
    Fl_Window* target = Fl::grab() ? Fl::grab() : fr->window.get();
    Fl::handle(FL_KEYBOARD, target);
    Fl::e_state = 0;
  }

  // The list opens on the next turn of the loop: its menu runs a loop of its own, and the key
  // that opened it is done by then.
  void OpenList(Window& control) override {
    auto* peer = static_cast<Peer*>(WindowPeer::Of(control));
    auto* list = peer ? dynamic_cast<fltk::DropDownList*>(peer->widget()) : nullptr;
    if (!list) return;
    auto tracker = std::make_shared<Fl_Widget_Tracker>(list);
    ArmTask(std::make_unique<Task>([tracker, list] {
              if (!tracker->deleted() && list->visible_r() && list->active_r()) list->OpenList();
            }),
            0.0);
  }

  bool IsListOpen(const Window& control) override {
    auto* peer = static_cast<Peer*>(WindowPeer::Of(control));
    auto* list = peer ? dynamic_cast<fltk::DropDownList*>(peer->widget()) : nullptr;
    return list && list->IsOpen();
  }

  void Type(Window& edit, const std::string& text) override {
    edit.OwnerDialog()->SetFocus(&edit);
    auto* peer = static_cast<Peer*>(WindowPeer::Of(edit));
    auto* input = peer ? dynamic_cast<Fl_Input_*>(peer->widget()) : nullptr;
    if (!input) return Backend::Type(edit, text);
    input->value(AnsiToDisplay(text).c_str());
    input->do_callback();
  }
};

}  // namespace

bool DisplayAvailable() {
  if (fl_display) return true;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  ::Display* probe = XOpenDisplay(nullptr);
  if (!probe) return false;
  XCloseDisplay(probe);
  return true;
}

BackendKind SystemBackendKind() { return BackendKind::Fltk; }

Backend& SystemBackend() {
  static Fltk backend;
  return backend;
}

}  // namespace ui
