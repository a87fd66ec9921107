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

/// The dialog window. The dialog's keys are handled before the controls see them; what
/// reaches the window after a control left it is nobody's, so FLTK's own navigation and label
/// shortcuts never act.
class DialogWindow : public Fl_Double_Window {
 public:
  DialogWindow(int w, int h) : Fl_Double_Window(w, h) {}
  int handle(int event) override;
};

/// A push button; the one Enter would click has the dark outer frame.
class PushButton : public Fl_Button {
 public:
  PushButton(int x, int y, int w, int h) : Fl_Button(x, y, w, h) {}
  std::function<bool()> drawnAsDefault;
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
  /// Shows the list below the box until the user picks an entry or leaves it; a pick calls
  /// back as a click on an entry does.
  void OpenList();
  bool IsOpen() const { return open_; }

 private:
  bool open_ = false;
};

/// A read-only multi-line text with tab stops in pixels. It takes the focus, and the arrow
/// keys scroll it by lines.
class TextView : public Fl_Widget {
 public:
  TextView(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
  std::string text;           // UTF-8
  std::vector<int> tabStops;  // pixels from the text's left edge
  int defaultTab = 48;        // pixels between stops past the last one
  int handle(int event) override;
  void draw() override;

 private:
  int firstLine_ = 0;  // the line shown at the top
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
