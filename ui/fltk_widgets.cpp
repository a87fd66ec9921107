/*
 * Gives FLTK widgets the look and key handling of dialog controls. The handle() methods return 1
 * to claim an event and otherwise mostly defer to the base class. Where an event changes what is
 * shown, they call redraw(), and FLTK calls draw() later. The draw() methods read the public
 * fields afresh, so a change to one of them shows only after a repaint. Text is measured with
 * FLTK's current font, so fl_font() has to come before fl_width(), fl_height() or fl_measure().
 */
#include "ui/fltk_widgets.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "ui/types.h"

namespace ui::fltk {

int DialogWindow::handle(int event) {
  if (event == FL_KEYBOARD || event == FL_SHORTCUT) return 1;
  return Fl_Double_Window::handle(event);
}

void PushButton::draw() {
  // Calling an empty std::function throws, so a button with no callback set is drawn plain.
  if (!drawnAsDefault || !drawnAsDefault()) {
    Fl_Button::draw();
    return;
  }
  // Draw the button one pixel inside, then the default frame around it.
  int X = x(), Y = y(), W = w(), H = h();
  resize(X + 1, Y + 1, W - 2, H - 2);
  Fl_Button::draw();
  // The full size goes back before returning, since layout and mouse hits use the widget's own
  // rectangle.
  resize(X, Y, W, H);
  fl_color(FL_BLACK);
  fl_rect(X, Y, W, H);
}

int DropDownList::handle(int event) {
  if ((event == FL_FOCUS || event == FL_UNFOCUS) && Fl::visible_focus()) {
    redraw();
    return 1;
  }
  return Fl_Choice::handle(event);
}

void DropDownList::OpenList() {
  // An entry with null text ends an FLTK menu, so a null first text means an empty list.
  if (open_ || !menu() || !menu()->text) return;
  open_ = true;
  redraw();
  // pulldown() runs its own event loop until the list closes, so other code can run meanwhile;
  // open_ stops a second call from nesting another list. Null comes back when nothing was picked.
  const Fl_Menu_Item* chosen = menu()->pulldown(x(), y(), w(), h(), mvalue(), this);
  open_ = false;
  redraw();
  if (chosen && !chosen->submenu()) picked(chosen);
}

void DropDownList::draw() {
  Fl_Choice::draw();
  // The width leaves the arrow button at the right uncovered: a 100 x 20 box gets a focus area 79
  // wide and 18 high.
  if (Fl::focus() == this) draw_focus(FL_DOWN_BOX, x() + 1, y() + 1, w() - h() - 1, h() - 2);
}

int EditBox::handle(int event) {
  if (event == FL_KEYBOARD && digitsOnly && !readonly()) {
    const char* text = Fl::event_text();
    int state = Fl::event_state() & (FL_CTRL | FL_ALT | FL_META);
    // Control characters and Ctrl, Alt or Meta combinations pass through, so editing keys still
    // work. Without the cast, UTF-8 bytes from 0x80 up could be negative and count as control
    // characters.
    if (!state && Fl::event_length() > 0 && static_cast<unsigned char>(text[0]) >= ' ' && text[0] != 0x7f) {
      for (int i = 0; i < Fl::event_length(); ++i)
        if (text[i] < '0' || text[i] > '9') return 1;  // swallowed, as a digits-only edit does
    }
  }
  return Fl_Input::handle(event);
}

void EditBox::draw() {
  if (!centered) {
    Fl_Input::draw();
    return;
  }
  // The text moves whenever its length changes, so every update repaints it whole: the
  // input's own partial updates would repaint only what changed (after a focus loss, only
  // the cursor) at the offset of the old text.
  clear_damage(FL_DAMAGE_ALL);
  Fl_Boxtype b = box();
  draw_box(b, color());
  int X = x() + Fl::box_dx(b), W = w() - Fl::box_dw(b);
  fl_font(textfont(), textsize());
  int textW = static_cast<int>(fl_width(value())) + 4;
  // With W = 100 and textW = 40 the pad is 30; text too wide for the box starts at the left edge.
  int pad = textW < W ? (W - textW) / 2 : 0;
  drawtext(X + pad, y() + Fl::box_dy(b), W - pad, h() - Fl::box_dh(b));
}

int TextView::handle(int event) {
  switch (event) {
    case FL_FOCUS:
    case FL_UNFOCUS:
      if (!Fl::visible_focus()) return 0;
      redraw();
      return 1;
    case FL_PUSH:
      if (Fl::visible_focus()) take_focus();
      return 1;
    case FL_KEYBOARD: {
      fl_font(labelfont(), labelsize());
      // Counts as draw() does: empty text is one line, and a trailing newline adds an empty one.
      const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
      const int shown = (h() - Fl::box_dh(box()) - 2) / (fl_height() > 0 ? fl_height() : 1);
      // The highest allowed top line: 20 lines with 6 shown give 14, which keeps the last page
      // full.
      const int last = lines > shown ? lines - shown : 0;
      int top = firstLine_;
      switch (Fl::event_key()) {
        case FL_Up: --top; break;
        case FL_Down: ++top; break;
        case FL_Page_Up: top -= shown; break;
        case FL_Page_Down: top += shown; break;
        case FL_Home: top = 0; break;
        case FL_End: top = last; break;
        default: return 0;
      }
      top = top < 0 ? 0 : (top > last ? last : top);
      if (top != firstLine_) firstLine_ = top, redraw();
      return 1;
    }
    default: return Fl_Widget::handle(event);
  }
}

void TextView::draw() {
  draw_box(box(), color());
  fl_push_clip(x() + Fl::box_dx(box()), y() + Fl::box_dy(box()), w() - Fl::box_dw(box()),
               h() - Fl::box_dh(box()));
  fl_font(labelfont(), labelsize());
  fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
  int left = x() + Fl::box_dx(box()) + 2;
  int lineY = y() + Fl::box_dy(box()) + 1;
  size_t start = 0;
  for (int skipped = 0; skipped < firstLine_ && start <= text.size(); ++skipped) {
    size_t end = text.find('\n', start);
    // Running out of newlines puts start past the end, which stops this loop and the drawing loop
    // too.
    start = end == std::string::npos ? text.size() + 1 : end + 1;
  }
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    int penX = 0;
    size_t pieceStart = 0;
    // i also takes the value line.size(), so the piece after the last tab is drawn by the same
    // code.
    for (size_t i = 0; i <= line.size(); ++i) {
      if (i < line.size() && line[i] != '\t') continue;
      std::string piece = line.substr(pieceStart, i - pieceStart);
      fl_draw(piece.c_str(), left + penX, lineY + fl_height() - fl_descent());
      penX += static_cast<int>(fl_width(piece.c_str()));
      if (i < line.size()) {
        int next = -1;
        // The first stop beyond the pen wins, so tabStops must be in ascending order.
        for (int stop : tabStops)
          if (stop > penX) {
            next = stop;
            break;
          }
        // With defaultTab 48, a pen at 96 or 100 moves to 144; defaultTab must not be 0.
        if (next < 0) next = (penX / defaultTab + 1) * defaultTab;
        penX = next;
      }
      pieceStart = i + 1;
    }
    lineY += fl_height();
    start = end + 1;
  }
  fl_pop_clip();
  // Drawn after the clip is popped, as the focus frame follows the whole widget.
  if (Fl::focus() == this) draw_focus(box(), x(), y(), w(), h());
}

void GroupFrame::draw() {
  fl_font(labelfont(), labelsize());
  int textH = fl_height();
  int frameY = y() + textH / 2;
  // The height shrinks by the same offset, so the bottom edge stays at y() + h().
  draw_box(FL_ENGRAVED_FRAME, x(), frameY, w(), h() - (frameY - y()), color());
  const char* text = label();
  if (!text || !*text) return;
  int textW = 0, unusedH = 0;
  fl_measure(text, textW, unusedH, 0);
  fl_color(parent() ? parent()->color() : color());
  // Blanks the frame's top edge behind the caption, with two pixels to spare on either side.
  fl_rectf(x() + 6, y(), textW + 4, textH);
  fl_color(active_r() ? labelcolor() : fl_inactive(labelcolor()));
  fl_draw(text, x() + 8, y(), textW, textH, FL_ALIGN_LEFT | FL_ALIGN_INSIDE, nullptr, 1);
}

void IconBox::draw() {
  int d = w() < h() ? w() : h();
  const char* glyph = "i";
  Fl_Color fill = FL_BLUE;
  // The whole value is compared, so icon must hold no other MB_ bits; anything unmatched, 0
  // included, gets the blue "i".
  switch (icon) {
    case MB_ICONERROR: glyph = "X", fill = FL_RED; break;
    case MB_ICONQUESTION: glyph = "?", fill = FL_BLUE; break;
    case MB_ICONEXCLAMATION: glyph = "!", fill = fl_rgb_color(240, 190, 0); break;
    default: break;
  }
  fl_color(fill);
  fl_pie(x(), y(), d, d, 0, 360);
  fl_color(FL_BLACK);
  fl_arc(x(), y(), d, d, 0, 360);
  fl_color(icon == MB_ICONEXCLAMATION ? FL_BLACK : FL_WHITE);
  fl_font(FL_HELVETICA_BOLD, d * 2 / 3);
  fl_draw(glyph, x(), y(), d, d, FL_ALIGN_CENTER);
}

}  // namespace ui::fltk
