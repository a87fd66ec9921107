/*
 * Turns whatever happens to the test dialog into lines of one log, so that a test can check both
 * events and their order. The constructor parses the template and registers a handler for each
 * listed control and notification, which adds an entry such as "click 40"; the overrides add
 * theirs before passing on to the base class. The caller owns the log, which must outlive the
 * dialog.
 */
#include "tests/ui/test_dialog.h"

#include "ui/dialog_template.h"

namespace ui_test {
namespace {

const char* Name(ui::Notification n) {
  switch (n) {
    case ui::Notification::Clicked: return "click";
    case ui::Notification::SelChange: return "sel";
    case ui::Notification::Change: return "change";
    case ui::Notification::SetFocus: return "setfocus";
    case ui::Notification::KillFocus: return "kill";
  }
  return "?";
}

}  // namespace

TestDialog::TestDialog(std::vector<std::string>& log)
    : Dialog(*ui::ParseDialogTemplate(kTestTemplate)), log_(log) {
  for (int id : {10, 11, 12, 13, 20, 21, 30, 31, 40}) {
    for (ui::Notification n : {ui::Notification::Clicked, ui::Notification::SelChange,
                               ui::Notification::Change, ui::Notification::KillFocus}) {
      On(id, n, [this, id, n] {
        log_.push_back(std::string(Name(n)) + " " + std::to_string(id));
        // Looked up at the time of the click, so a test can set onNested after construction.
        if (id == 40 && n == ui::Notification::Clicked && onNested) onNested(*this);
      });
    }
  }
}

bool TestDialog::OnInitDialog() {
  log_.push_back("init");
  return true;
}

void TestDialog::DoDataExchange(ui::DataExchange& dx) {
  dx.Check(13, checkMember);
  dx.Index(20, comboMember);
  dx.Text(30, editMember);
}

void TestDialog::OnOK() {
  log_.push_back("ok");
  Dialog::OnOK();
}

void TestDialog::OnCancel() {
  log_.push_back("cancel");
  Dialog::OnCancel();
}

}  // namespace ui_test
