// A small dialog for the framework tests: radio group, check box, combo boxes, edits and
// buttons, recording every notification it receives.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/dialog.h"

namespace ui_test {

inline constexpr const char* kTestTemplate = R"(# the test dialog
DIALOG 200 120
CAPTION "Test dialog"
FONT 8 "MS Sans Serif"
STYLE caption sysmenu modalframe
CONTROL radio 10 "One" 10 10 50 10 group tabstop
CONTROL radio 11 "Two" 10 22 50 10
CONTROL radio 12 "Three" 10 34 50 10
CONTROL checkbox 13 "Check" 70 10 50 10 group tabstop
CONTROL combobox 20 "" 70 24 60 80 tabstop
ITEM "beta"
ITEM "alpha"
CONTROL combobox 21 "" 130 24 60 80 sort tabstop
ITEM "beta"
ITEM "Alpha"
ITEM "gamma"
CONTROL edit 30 "" 10 60 60 12 digits border tabstop
CONTROL edit 31 "fixed" 10 76 60 12 readonly border tabstop
CONTROL text - "Label" 80 60 40 8
CONTROL button 40 "Nested" 10 96 50 14 tabstop
CONTROL defbutton 1 "OK" 90 96 50 14 tabstop
CONTROL button 2 "Cancel" 144 96 50 14 tabstop
)";

class TestDialog : public ui::Dialog {
 public:
  explicit TestDialog(std::vector<std::string>& log);
  /// Runs when button 40 is clicked.
  std::function<void(TestDialog&)> onNested;
  int checkMember = 0;
  int comboMember = -1;
  std::string editMember;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  std::vector<std::string>& log_;
};

}  // namespace ui_test
