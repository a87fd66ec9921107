// Internal: the FLTK widgets the back end draws controls with, where FLTK's own do not look
// or behave as dialog controls do.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Widget.H>

#include <functional>
#include <string>
#include <vector>

namespace ui::fltk {

/// The dialog window: Enter and Esc become commands.
class DialogWindow : public Fl_Double_Window {
 public:
  DialogWindow(int w, int h) : Fl_Double_Window(w, h) {}
  std::function<void()> onEnter;
  std::function<void()> onEscape;
  int handle(int event) override;
};

/// A push button; the default one has the dark outer frame.
class PushButton : public Fl_Button {
 public:
  PushButton(int x, int y, int w, int h) : Fl_Button(x, y, w, h) {}
  bool isDefault = false;
  void draw() override;
};

/// A single-line edit: optional digits-only typing and centred text.
class EditBox : public Fl_Input {
 public:
  EditBox(int x, int y, int w, int h) : Fl_Input(x, y, w, h) {}
  bool digitsOnly = false;
  bool centered = false;
  int handle(int event) override;
  void draw() override;
};

/// A drop-down list that also takes the focus from code and from Tab, as a dialog's does
/// (FLTK's own only takes it when clicked).
class DropDownList : public Fl_Choice {
 public:
  DropDownList(int x, int y, int w, int h) : Fl_Choice(x, y, w, h) {}
  int handle(int event) override;
  void draw() override;
};

/// A read-only multi-line text with tab stops in pixels.
class TextView : public Fl_Widget {
 public:
  TextView(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
  std::string text;           // UTF-8
  std::vector<int> tabStops;  // pixels from the text's left edge
  int defaultTab = 48;        // pixels between stops past the last one
  void draw() override;
};

/// A frame with its caption set into the top edge.
class GroupFrame : public Fl_Box {
 public:
  GroupFrame(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {}
  void draw() override;
};

/// A message-box icon: the MB_ICON* value says which.
class IconBox : public Fl_Box {
 public:
  IconBox(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {}
  unsigned icon = 0;
  void draw() override;
};

}  // namespace ui::fltk
