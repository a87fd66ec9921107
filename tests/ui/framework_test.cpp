// The framework driven by automation as a user would, with each back end: the headless
// instantiation is in ui_tests, the FLTK one (under Xvfb) in ui_gui_tests, the Win32 one (under
// Wine) in ui_win32_gui_tests.
#include "tests/ui/framework_test.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/ui/test_dialog.h"
#include "ui/ui.h"

namespace {

using ui::automation::Client;
using ui::automation::ScopedClient;
using ui_test::TestDialog;
namespace au = ui::automation;

// Runs the test dialog with `act` as the whole of the user's part. In real windows a dialog
// the client leaves open would wait for a real user, so a late task ends it with -2.
int RunWith(TestDialog& dlg, std::function<void(ui::Dialog&)> act) {
  bool real = ui::CurrentBackend() != ui::BackendKind::Headless;
  ScopedClient client(Client{[act, real](ui::Dialog& d) {
                               act(d);
                               // Posted after act, so tasks act posted with a shorter delay run
                               // first. Tasks still pending when the run ends are dropped, which
                               // is why this one may hold a reference to the dialog.
                               if (real) au::Post([&d] { d.EndDialog(-2); }, 5000);
                             },
                             {}});
  return dlg.DoModal();
}

// Each case opens a fresh dialog, makes one user action and checks three things: the value DoModal
// returns, which of the two handlers ran, and that the window is gone afterwards.
TEST_P(FrameworkTest, OkAndCancelRouting) {
  struct Case {
    const char* name;
    std::function<void(ui::Dialog&)> act;
    int result;
    const char* handler;
    // Set for the case that leaves the dialog open: in a real window RunWith's late task would end
    // it with -2 instead of IDCANCEL.
    bool headlessOnly = false;
  } cases[] = {
      {"Enter", [](ui::Dialog& d) { au::PressEnter(d); }, ui::IDOK, "ok"},
      {"Esc", [](ui::Dialog& d) { au::PressEscape(d); }, ui::IDCANCEL, "cancel"},
      {"OK button", [](ui::Dialog&) { au::Click(au::Find(ui::IDOK)); }, ui::IDOK, "ok"},
      {"Cancel button", [](ui::Dialog&) { au::Click(au::Find(ui::IDCANCEL)); }, ui::IDCANCEL, "cancel"},
      {"left open", [](ui::Dialog&) {}, ui::IDCANCEL, "cancel", true},
      {"ended directly", [](ui::Dialog& d) { d.EndDialog(42); }, 42, nullptr},
      {"Enter on a focused button clicks it",
       [](ui::Dialog& d) {
         // The focus has to be on Cancel before Enter. With the focus elsewhere Enter goes to OK,
         // as the first case shows.
         au::Focus(au::Find(ui::IDCANCEL));
         au::PressEnter(d);
       },
       ui::IDCANCEL, "cancel"},
  };
  for (const Case& c : cases) {
    if (c.headlessOnly && !IsHeadless()) continue;
    SCOPED_TRACE(c.name);
    // The log belongs to the fixture and outlives the dialog, so without this the handler count of
    // the second case would already be 2.
    log.clear();
    TestDialog dlg(log);
    EXPECT_EQ(RunWith(dlg, c.act), c.result);
    int handlers = 0;
    for (const std::string& entry : log) handlers += entry == "ok" || entry == "cancel";
    // Exactly one handler runs for a routed end. EndDialog(42) bypasses both, so its null handler
    // stands for a count of 0.
    EXPECT_EQ(handlers, c.handler ? 1 : 0);
    if (c.handler) {
      EXPECT_EQ(log.back(), c.handler);
    }
    // The dialog object is still in scope here, but its controls exist only during DoModal; a
    // lookup by id afterwards gives null.
    EXPECT_FALSE(dlg.IsWindow());
    EXPECT_EQ(dlg.GetDlgItem(ui::IDOK), nullptr);
  }
}

// Members set before DoModal are pushed into the controls before OnInitDialog, the client changes
// the controls, and Enter pulls the values back into the members. The checks inside the lambda
// cover the way in, those after the run the way out.
TEST_P(FrameworkTest, DataExchangeBeforeInitAndAtOk) {
  TestDialog dlg(log);
  dlg.checkMember = 1;
  dlg.comboMember = 1;
  dlg.editMember = "77";
  int result = RunWith(dlg, [&](ui::Dialog&) {
    EXPECT_TRUE(au::Find(13)->IsChecked());
    EXPECT_EQ(au::Find(20)->CurSel(), 1);
    EXPECT_EQ(au::Find(30)->Text(), "77");
    // The box starts checked from checkMember = 1, so one click clears it and the member comes
    // back as 0.
    au::Click(au::Find(13));
    au::Select(au::Find(20), 0);
    // Typing replaces the whole text: the edit goes from "77" to "123", not to "77123".
    au::Type(au::Find(30), "123");
    au::PressEnter(dlg);
  });
  EXPECT_EQ(result, ui::IDOK);
  EXPECT_EQ(dlg.checkMember, 0);
  EXPECT_EQ(dlg.comboMember, 0);
  EXPECT_EQ(dlg.editMember, "123");
  // The push writes the edit, which reports a change as edit controls do; then init.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "change 30");
  EXPECT_EQ(log[1], "init");
}

TEST_P(FrameworkTest, NotificationsInUserOrder) {
  TestDialog dlg(log);
  RunWith(dlg, [&](ui::Dialog& d) {
    // Drops what opening the dialog logged (the push into the edit and init), so the expected list
    // starts with the first user action.
    log.clear();
    au::Type(au::Find(30), "4a5");  // digits only: "45"
    EXPECT_EQ(au::Find(30)->Text(), "45");
    au::Click(au::Find(40));  // focus moves first: kill-focus before the click
    au::Select(au::Find(21), 2);
    au::Focus(au::Find(30));
    au::PressTab(d);  // on to the read-only edit
    EXPECT_EQ(d.Focus(), au::Find(31));
    au::PressTab(d);  // and the next tab stop, button 40
    EXPECT_EQ(d.Focus(), au::Find(40));
    d.SetDlgItemText(30, "9");   // code changes report too
    au::Find(20)->SetCurSel(1);  // but a selection by code does not
    au::PressEscape(d);
  });
  // Traced: focus starts on 10, so typing gives "kill 10" and a single "change 30" for the whole
  // text. The click gives "kill 30", "click 40"; the selection "kill 40", "sel 21"; the focus call
  // "kill 21"; the two tabs "kill 30" and "kill 31". SetDlgItemText adds the second "change 30",
  // SetCurSel adds nothing, and Esc ends with "cancel" without a kill-focus for 40.
  std::vector<std::string> expected = {"kill 10", "change 30", "kill 30", "click 40",  "kill 40", "sel 21",
                                       "kill 21", "kill 30",   "kill 31", "change 30", "cancel"};
  EXPECT_EQ(log, expected);
}

TEST_P(FrameworkTest, RadioGroupAndCheckBox) {
  TestDialog dlg(log);
  RunWith(dlg, [&](ui::Dialog& d) {
    struct Step {
      // The control to click, then the state of 10, 11, 12 and 13 after it. The second click on 11
      // shows that a chosen radio button stays chosen, and the two clicks on 13 that the check box
      // toggles without touching the group.
      int click;
      int one, two, three, check;
    } steps[] = {
        {10, 1, 0, 0, 0}, {11, 0, 1, 0, 0}, {11, 0, 1, 0, 0},
        {13, 0, 1, 0, 1}, {12, 0, 0, 1, 1}, {13, 0, 0, 1, 0},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.click);
      // A failed ASSERT returns from the lambda only, so EndDialog below is skipped. The run still
      // ends: through RunWith's late task in a real window, or as a dialog left open when
      // headless.
      ASSERT_TRUE(au::Click(au::Find(s.click)));
      EXPECT_EQ(d.IsDlgButtonChecked(10), s.one);
      EXPECT_EQ(d.IsDlgButtonChecked(11), s.two);
      EXPECT_EQ(d.IsDlgButtonChecked(12), s.three);
      EXPECT_EQ(d.IsDlgButtonChecked(13), s.check);
    }
    d.EndDialog(ui::IDOK);
  });
}

// Automation reports an action a user could not perform by returning false, and the control keeps
// its state. The test relies on that result, because a refused action logs nothing that could be
// waited for.
TEST_P(FrameworkTest, ActionsAUserCannotDo) {
  TestDialog dlg(log);
  RunWith(dlg, [&](ui::Dialog& d) {
    ui::Window* button = au::Find(40);
    button->Enable(false);
    EXPECT_FALSE(au::Click(button));
    // Enabled again before it is hidden, so that the next refusal can come only from the button
    // being invisible.
    button->Enable(true);
    button->Show(false);
    EXPECT_FALSE(au::Click(button));
    EXPECT_FALSE(au::Type(au::Find(31), "x"));  // read-only
    EXPECT_EQ(au::Find(31)->Text(), "fixed");
    EXPECT_FALSE(au::Select(au::Find(20), 5));  // no such entry
    EXPECT_FALSE(au::Select(au::Find(30), 0));  // not a list
    EXPECT_FALSE(au::Click(nullptr));
    EXPECT_FALSE(au::Click(au::Find(999)));
    d.GetDlgItem(ui::IDOK)->Enable(false);
    EXPECT_FALSE(au::PressEnter(d));  // the default button is disabled
    // The refused Enter left the dialog open, so it has to be ended by code.
    d.EndDialog(ui::IDCANCEL);
  });
  EXPECT_EQ(std::count(log.begin(), log.end(), "click 40"), 0);
}

TEST_P(FrameworkTest, ComboBoxesSortedAndUnsortedWithItemData) {
  TestDialog dlg(log);
  RunWith(dlg, [&](ui::Dialog& d) {
    // Both lists are filled by the dialog: 20 keeps the order of insertion, 21 sorts its entries.
    ui::Window* plain = au::Find(20);
    ui::Window* sorted = au::Find(21);
    EXPECT_STREQ(plain->ClassName(), "COMBOBOX");
    EXPECT_EQ(plain->ItemText(0), "beta");
    EXPECT_EQ(plain->ItemText(1), "alpha");
    EXPECT_EQ(sorted->ItemText(0), "Alpha");  // case-insensitive order
    EXPECT_EQ(sorted->ItemText(1), "beta");
    // AddItem returns the index the entry landed at. "Delta" sorts between "beta" and "gamma", so
    // it gets 2 and "gamma" moves to 3.
    EXPECT_EQ(sorted->AddItem("Delta"), 2);
    EXPECT_EQ(sorted->ItemText(3), "gamma");
    EXPECT_EQ(plain->AddItem("aardvark"), 2);  // unsorted: appended

    // The list is now beta, alpha, aardvark. The data goes to alpha at 1 and the selection to
    // aardvark at 2; inserting "first" at 0 shifts them to 2 and 3.
    EXPECT_TRUE(plain->SetItemData(1, 1001));
    EXPECT_EQ(plain->SetCurSel(2), 2);
    EXPECT_EQ(plain->InsertItem(0, "first"), 0);  // selection and data move with their items
    EXPECT_EQ(plain->CurSel(), 3);
    EXPECT_EQ(plain->ItemData(2), 1001);
    // DeleteItem returns the number of entries left, here 3 of 4, and the selection follows
    // aardvark from 3 back to 2.
    EXPECT_EQ(plain->DeleteItem(0), 3);
    EXPECT_EQ(plain->CurSel(), 2);
    EXPECT_EQ(plain->DeleteItem(2), 2);  // deleting the selected item clears the selection
    EXPECT_EQ(plain->CurSel(), ui::kNoItem);
    // An index past the end selects nothing and returns kNoItem. The list holds two entries here,
    // so 7 and the 9 used below are both out of range.
    EXPECT_EQ(plain->SetCurSel(7), ui::kNoItem);
    EXPECT_EQ(plain->CurSel(), ui::kNoItem);
    // The whole text must match but case does not count: "ALPHA" finds "alpha" at 1.
    EXPECT_EQ(plain->FindItemExact("ALPHA"), 1);
    EXPECT_EQ(plain->InsertItem(9, "x"), ui::kNoItem);
    EXPECT_EQ(plain->ItemText(9), "");
    EXPECT_FALSE(plain->SetItemData(9, 1));
    plain->ResetContent();
    EXPECT_EQ(plain->ItemCount(), 0);
    d.EndDialog(ui::IDOK);
  });
}

// The client has two functions: the first is handed each dialog that opens, the second answers
// message boxes. With the second one given, MessageBox returns its value and the first is not
// called for the box.
TEST_P(FrameworkTest, MessageBoxAnsweredByTheClient) {
  std::vector<au::MessageBoxInfo> seen;
  TestDialog dlg(log);
  int answer = 0;
  ScopedClient client(Client{[&](ui::Dialog& d) {
                               answer = d.MessageBox("Line one\nLine two", "Warning!",
                                                     ui::MB_YESNO | ui::MB_ICONEXCLAMATION);
                               d.EndDialog(ui::IDOK);
                             },
                             [&](const au::MessageBoxInfo& info) {
                               seen.push_back(info);
                               return ui::IDYES;
                             }});
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(answer, ui::IDYES);
  ASSERT_EQ(seen.size(), 1u);
  // The owner is the dialog whose MessageBox method was called, and caption, text and type arrive
  // unchanged.
  EXPECT_EQ(seen[0].owner, &dlg);
  EXPECT_EQ(seen[0].caption, "Warning!");
  EXPECT_EQ(seen[0].text, "Line one\nLine two");
  EXPECT_EQ(seen[0].type, ui::MB_YESNO | ui::MB_ICONEXCLAMATION);
}

// With an empty second function the message box is run as an ordinary dialog and handed to the
// first function, which presses a button by its id or leaves the box open. Left open, a box gives
// IDOK when OK is its one button, IDNO for yes/no, and IDCANCEL where there is a Cancel button.
TEST_P(FrameworkTest, MessageBoxRunAsADialog) {
  if (GetParam() == ui::BackendKind::Win32)
    GTEST_SKIP() << "the system's own message boxes (win32_gui_test.cpp)";
  struct Case {
    unsigned type;
    int click;  // 0: leave it open
    int result;
  } cases[] = {
      {ui::MB_OK, ui::IDOK, ui::IDOK},
      {ui::MB_OK, 0, ui::IDOK},
      {ui::MB_YESNO, ui::IDNO, ui::IDNO},
      {ui::MB_YESNO, 0, ui::IDNO},
      {ui::MB_OKCANCEL, 0, ui::IDCANCEL},
      {ui::MB_YESNOCANCEL, ui::IDYES, ui::IDYES},
      {ui::MB_RETRYCANCEL, ui::IDRETRY, ui::IDRETRY},
  };
  for (const Case& c : cases) {
    // A real box that is left open would wait for its user, and there is no late task here as in
    // RunWith.
    if (c.click == 0 && !IsHeadless()) continue;
    SCOPED_TRACE(c.type);
    std::string text;
    int buttons = 0;
    ScopedClient client(Client{[&](ui::Dialog& box) {
                                 text = box.GetDlgItemText(au::kMessageBoxTextId, 100);
                                 // Counts the push buttons among the root's children; the
                                 // comparison adds 0 or 1 for each child.
                                 for (ui::Window* w : box.Root()->Children())
                                   buttons += w->Kind() == ui::ControlKind::PushButton;
                                 if (c.click) au::Click(box.GetDlgItem(c.click));
                               },
                               {}});
    EXPECT_EQ(ui::MessageBox("Hello", "Caption", c.type), c.result);
    EXPECT_EQ(text, "Hello");
    EXPECT_GE(buttons, 1);
  }
  // Nobody to show it to: it cannot be shown.
  if (IsHeadless()) {
    // The clients above went out of scope with their loop passes, so none is installed at this
    // point.
    EXPECT_EQ(ui::MessageBox("Hello", "Caption", ui::MB_OK), 0);
  }
}

TEST_P(FrameworkTest, NestedModalDialogs) {
  TestDialog outer(log);
  std::vector<std::string> innerLog;
  int innerResult = 0;
  std::vector<size_t> depths;
  // Runs a second dialog to its end inside a handler of the first, then writes the inner result
  // into the outer edit, where the client can see that the outer dialog carried on.
  outer.onNested = [&](TestDialog& self) {
    TestDialog inner(innerLog);
    innerResult = inner.DoModal();
    self.SetDlgItemText(30, std::to_string(innerResult));
  };
  ScopedClient client(Client{[&](ui::Dialog& d) {
                               // Taken on entry for each dialog that opens: 1 for the outer one,
                               // then 2 for each of the two inner runs.
                               depths.push_back(au::OpenDialogs().size());
                               if (&d == &outer) {
                                 // The call returns only after the inner dialog has closed, so the
                                 // outer edit can be checked on the next line: IDOK is 1, hence
                                 // "1". The client is re-entered for the inner dialog meanwhile
                                 // and takes the else branch.
                                 au::Click(au::Find(40));  // opens the inner one
                                 EXPECT_EQ(au::Find(30)->Text(), "1");
                                 au::PressEnter(d);  // the focused button 40 again: a second inner run
                                 au::Click(au::Find(ui::IDOK));
                               } else {
                                 EXPECT_EQ(au::OpenDialogs().back(), &d);
                                 au::Type(au::Find(30), "5");
                                 au::PressEnter(d);
                               }
                             },
                             {}});
  EXPECT_EQ(outer.DoModal(), ui::IDOK);
  EXPECT_EQ(innerResult, ui::IDOK);
  EXPECT_EQ(depths, (std::vector<size_t>{1, 2, 2}));
  EXPECT_TRUE(au::OpenDialogs().empty());
}

// The posted tasks run inside DoModal, after the client's function has returned, so they find the
// dialog open with nobody acting on it.
TEST_P(FrameworkTest, EndedFromOutsideWhileRunning) {
  TestDialog dlg(log);
  bool aliveInside = false;
  ScopedClient client(Client{[&](ui::Dialog&) {
                               // A host ends the dialog later, from a task of its own.
                               au::Post([&] {
                                 aliveInside = dlg.IsWindow();
                                 dlg.EndDialog(ui::IDCANCEL);
                               });
                               // Due 50 ms later than the task that ends the dialog, so it is
                               // still pending at the end and has to be dropped.
                               au::Post([&] { ADD_FAILURE() << "runs after the end"; }, 50);
                             },
                             {}});
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  EXPECT_TRUE(aliveInside);
  EXPECT_FALSE(dlg.IsWindow());
  EXPECT_EQ(std::count(log.begin(), log.end(), "cancel"), 0);  // not through OnCancel
}

// Posted in the order c, a, b with delays of 300, 0 and 10 ms. The delays decide, not the order of
// posting, and the task that ends the dialog must be the last, or the others would be dropped.
TEST_P(FrameworkTest, PostedTasksRunInDelayOrder) {
  TestDialog dlg(log);
  std::string order;
  RunWith(dlg, [&](ui::Dialog& d) {
    au::Post(
        [&] {
          order += "c";
          d.EndDialog(ui::IDOK);
        },
        300);
    au::Post([&] { order += "a"; });
    au::Post([&] { order += "b"; }, 10);
  });
  EXPECT_EQ(order, "abc");
}

TEST_P(FrameworkTest, TasksPostedWhileTheEndDropsThemAreDroppedToo) {
  // A task left pending at the end posts another as its captures go; that one must not
  // escape into the next run.
  struct PostsWhenGone {
    ~PostsWhenGone() {
      au::Post([] { ADD_FAILURE() << "a task posted while dropping ran later"; });
    }
  };
  TestDialog dlg(log);
  RunWith(dlg, [](ui::Dialog& d) {
    // The delay outlasts the run, so the task is dropped unrun. The shared pointer makes the
    // destructor run once, when the last copy of the task goes; a plain captured object would post
    // from each temporary copy as well.
    au::Post([gone = std::make_shared<PostsWhenGone>()] {}, 60000);
    d.EndDialog(ui::IDOK);
  });
  TestDialog next(log);
  // The second run stays open for 100 ms, long enough for an escaped task without a delay to run
  // and report its failure.
  EXPECT_EQ(RunWith(next, [](ui::Dialog& d) { au::Post([&d] { d.EndDialog(ui::IDOK); }, 100); }), ui::IDOK);
}

TEST_P(FrameworkTest, CannotBeCreated) {
  // No automation client and no display: nothing runs at all.
  if (IsHeadless()) {
    // Has to come before the client below is installed. The empty log shows that not even the init
    // handler was reached.
    TestDialog dlg(log);
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_TRUE(log.empty());
  }
  // This client would end any dialog that opened with IDOK, so -1 means that none did. The two
  // dialogs differ in what fails: the module is unknown in the first, the template cannot be
  // loaded in the second.
  ScopedClient client(Client{[](ui::Dialog& d) { d.EndDialog(ui::IDOK); }, {}});
  ui::Dialog missing("no-such-module.dll", 5000);
  EXPECT_EQ(missing.DoModal(), -1);
  ui::Dialog noTemplate("aac.dll", 4242);
  EXPECT_EQ(noTemplate.DoModal(), -1);
}

// Fails in the init handler, which is called from inside DoModal.
class Throwing : public TestDialog {
 public:
  using TestDialog::TestDialog;

 protected:
  bool OnInitDialog() override { throw std::runtime_error("init failed"); }
};

// An exception thrown in a handler does not leave DoModal; it ends the run with -1. Both an init
// handler and one reached through a click are tried.
TEST_P(FrameworkTest, ThrowingHandlerEndsTheRun) {
  Throwing dlg(log);
  EXPECT_EQ(RunWith(dlg, [](ui::Dialog& d) { d.EndDialog(ui::IDOK); }), -1);
  TestDialog other(log);
  other.onNested = [](TestDialog&) { throw std::bad_alloc(); };
  // The client does not end the dialog itself, so -1 can come only from the exception; the late
  // end in real windows would give -2.
  EXPECT_EQ(RunWith(other, [](ui::Dialog&) { au::Click(au::Find(40)); }), -1);
}

TEST_P(FrameworkTest, WindowTreeGeometryAndRunTimeControls) {
  TestDialog dlg(log);
  RunWith(dlg, [&](ui::Dialog& d) {
    ui::Window* root = d.Root();
    EXPECT_EQ(root->Text(), "Test dialog");
    EXPECT_STREQ(root->ClassName(), "DIALOG");
    // 6 x 13 base units: 200 x 120 units are 300 x 195 pixels.
    EXPECT_EQ(root->ClientRect(), (ui::Rect{0, 0, 300, 195}));
    EXPECT_EQ(d.GetDlgItem(1)->GetRect(), (ui::Rect{135, 156, 210, 179}));
    std::vector<ui::Window*> children = root->Children();
    ASSERT_EQ(children.size(), 12u);
    // Children come in the order of the template, so positions can be used to reach controls.
    EXPECT_EQ(children[0]->Id(), 10);
    EXPECT_EQ(children[11]->Id(), 2);
    struct {
      int index;
      const char* className;
    } classes[] = {{0, "BUTTON"}, {4, "COMBOBOX"}, {6, "EDIT"}, {8, "STATIC"}, {9, "BUTTON"}};
    for (auto c : classes) EXPECT_STREQ(children[c.index]->ClassName(), c.className);
    EXPECT_TRUE(d.GetDlgItem(1)->HasStyle(ui::style::kDefault));
    EXPECT_TRUE(d.GetDlgItem(30)->HasStyle(ui::style::kDigitsOnly | ui::style::kBorder));

    // A control made from another's style takes over its state.
    ui::Window* stub = d.GetDlgItem(40);
    stub->Show(false);
    stub->Enable(false);
    ui::Rect r = stub->GetRect();
    // Style() is read after Show(false) and Enable(false) and reflects both, which is how the new
    // control comes to be hidden and disabled. The rectangle is the stub's moved down by 24
    // pixels.
    ui::Window* made = d.CreateControl(ui::ControlKind::PushButton, 5003, "Extra",
                                       ui::Rect{r.left, r.top + 24, r.right, r.bottom + 24}, stub->Style());
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->IsVisible());
    EXPECT_FALSE(made->IsEnabled());
    made->SetFont(d.GetDlgItem(1)->GetFont());
    EXPECT_EQ(made->GetFont().face, "MS Sans Serif");
    EXPECT_EQ(root->Children().back(), made);
    EXPECT_EQ(d.GetDlgItem(5003), made);
    // Both are needed before the click, as automation refuses a hidden or a disabled control. The
    // click also gives the new control the focus, which the check after DestroyControl depends on.
    made->Show(true);
    made->Enable(true);
    EXPECT_TRUE(au::Click(made));
    d.SetClientSize(300, 260);
    EXPECT_EQ(root->ClientRect(), (ui::Rect{0, 0, 300, 260}));
    EXPECT_TRUE(d.DestroyControl(made));
    EXPECT_EQ(d.GetDlgItem(5003), nullptr);
    EXPECT_EQ(d.Focus(), nullptr);  // the destroyed control had it
    // The first call removed the control, so a second one for the same pointer has to report
    // failure.
    EXPECT_FALSE(d.DestroyControl(made));
    d.GetDlgItem(30)->SetText("0123456789");
    // The number limits the characters returned: 4 gives "0123", with no place taken by a
    // terminator.
    EXPECT_EQ(d.GetDlgItemText(30, 4), "0123");
    d.EndDialog(ui::IDOK);
  });
}

}  // namespace

namespace {

// The keyboard of the plug-in's dialogs, as the templates stand before their dialog classes
// set them up: each row opens one template, brings it to the state its opening would show,
// presses the keys and compares what has the focus, what is checked and selected, or how the
// dialog ended.
struct KeyCase {
  const char* name;
  int templateId;
  const char* keys;
  int focus;                                // the control with the focus after the keys
  std::vector<std::pair<int, int>> checks;  // control, check state
  std::vector<std::pair<int, int>> selections;
  int result = 0;  // how the keys ended the dialog; 0: they leave it open
  int hidden = 0;  // a control hidden before the keys
};

constexpr int kLeftOpen = -3;

// What the settings dialog shows on the defaults: "Variable Bitrate" with its list, the
// bit-rate list disabled, the PNS box shown. The details dialog disables its hidden button 2
// while nothing has changed.
void ShowAsOpened(ui::Dialog& d) {
  if (d.TemplateId() == 4003) d.EnableDlgItem(ui::IDCANCEL, false);
  if (d.TemplateId() == 5000) {
    d.CheckDlgButton(5011, 1);
    d.EnableDlgItem(5006, false);
    d.GetDlgItem(5007)->SetCurSel(3);
    d.GetDlgItem(5014)->SetCurSel(1);
    d.GetDlgItem(5015)->SetCurSel(1);
    d.ShowDlgItem(5019, true);
  }
  if (d.TemplateId() == 5009) d.On(5039, ui::Notification::Clicked, [&d] { d.EndDialog(5039); });
}

const KeyCase kKeyCases[] = {
    // The file details: every tab stop in template order, the read-only multi-line box too.
    {"details: Tab to Close", 4003, "Tab Tab Tab Tab Tab Tab", ui::IDOK, {}, {}},
    {"details: then the data format box", 4003, "Tab Tab Tab Tab Tab Tab Tab", 4011, {}, {}},
    {"details: and round to the path", 4003, "Tab Tab Tab Tab Tab Tab Tab Tab", 4005, {}, {}},
    {"details: Shift+Tab backwards", 4003, "Shift+Tab", 4011, {}, {}},
    {"details: Shift+Tab twice", 4003, "Shift+Tab Shift+Tab", ui::IDOK, {}, {}},
    {"details: Space on Close", 4003, "Shift+Tab Shift+Tab Space", 0, {}, {}, ui::IDOK},
    {"details: Esc", 4003, "Tab Escape", 0, {}, {}, ui::IDCANCEL},
    // The settings: a radio group is one stop, its checked button; the arrows check.
    {"settings: Tab into the radio group", 5000, "Tab", 5011, {{5010, 0}, {5011, 1}}, {}},
    {"settings: one stop for the group", 5000, "Tab Tab", 5007, {}, {}},
    {"settings: back into the group", 5000, "Tab Tab Shift+Tab", 5011, {}, {}},
    {"settings: Up checks the button above", 5000, "Tab Up", 5010, {{5010, 1}, {5011, 0}, {5012, 0}}, {}},
    {"settings: Down skips the disabled button",
     5000,
     "Tab Down",
     5010,
     {{5010, 1}, {5011, 0}, {5012, 0}},
     {}},
    {"settings: Left and Right", 5000, "Tab Left Right", 5011, {{5010, 0}, {5011, 1}}, {}},
    {"settings: the stop moves with the check", 5000, "Tab Up Tab Shift+Tab", 5010, {{5010, 1}}, {}},
    // Drop-down lists change their selection and keep the focus.
    {"settings: Down in a list", 5000, "Tab Tab Down", 5007, {}, {{5007, 4}}},
    {"settings: Up in a list", 5000, "Tab Tab Up Up", 5007, {}, {{5007, 1}}},
    {"settings: End", 5000, "Tab Tab End", 5007, {}, {{5007, 7}}},
    {"settings: Home", 5000, "Tab Tab Home", 5007, {}, {{5007, 0}}},
    {"settings: Down at the end stays", 5000, "Tab Tab End Down", 5007, {}, {{5007, 7}}},
    {"settings: a letter picks the next entry", 5000, "Tab Tab t", 5007, {}, {{5007, 7}}},
    {"settings: Left in the profile list, reached backwards",
     5000,
     "Shift+Tab Shift+Tab Shift+Tab Shift+Tab "
     "Shift+Tab Shift+Tab Shift+Tab Shift+Tab Shift+Tab Left",
     5015,
     {},
     {{5015, 0}}},
    // Mnemonics: a shared one moves the focus, a unique one acts.
    {"settings: Alt+E to the first of two", 5000, "Alt+E", 5019, {{5019, 0}, {5032, 0}}, {}},
    {"settings: Alt+E again to the second", 5000, "Alt+E Alt+E", 5032, {{5019, 0}, {5032, 0}}, {}},
    {"settings: Alt+E round again", 5000, "Alt+E Alt+E Alt+E", 5019, {{5019, 0}, {5032, 0}}, {}},
    {"settings: Space toggles the box reached", 5000, "Alt+E Space", 5019, {{5019, 1}, {5032, 0}}, {}},
    {"settings: Alt+D is unique", 5000, "Alt+D", 5021, {{5021, 1}}, {}},
    {"settings: Alt+C Alt+C", 5000, "Alt+C Alt+C", 5016, {{5016, 0}}, {}},
    {"settings: a letter on a check box", 5000, "Alt+D m", 5020, {{5020, 1}, {5021, 1}}, {}},
    {"settings: Alt+E with PNS hidden acts", 5000, "Alt+E", 5032, {{5032, 1}}, {}, 0, 5019},
    {"settings: Enter", 5000, "Tab Tab Down Return", 0, {}, {}, ui::IDOK},
    // The calculator: edits and buttons in order; Enter without a default button is OK.
    {"calculator: Tab", 5009, "Tab", 5027, {}, {}},
    {"calculator: Tab Tab", 5009, "Tab Tab", ui::IDCANCEL, {}, {}},
    {"calculator: Shift+Tab", 5009, "Shift+Tab", 5039, {}, {}},
    {"calculator: Enter", 5009, "Tab Return", 0, {}, {}, ui::IDOK},
    {"calculator: Alt+A clicks Apply", 5009, "Alt+A", 0, {}, {}, 5039},
    {"calculator: Enter on Close", 5009, "Tab Tab Return", 0, {}, {}, ui::IDCANCEL},
};

}  // namespace

TEST_P(FrameworkTest, KeyboardTable) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    ui::Dialog dialog("aac.dll", c.templateId);
    int focus = -1;
    std::vector<std::pair<int, int>> checks, selections;
    bool pressed = false;
    ScopedClient client(Client{[&](ui::Dialog& d) {
                                 ShowAsOpened(d);
                                 if (c.hidden) d.ShowDlgItem(c.hidden, false);
                                 pressed = au::PressKeys(d, c.keys);
                                 focus = d.Focus() ? d.Focus()->Id() : -1;
                                 for (auto [id, state] : c.checks)
                                   checks.emplace_back(id, d.IsDlgButtonChecked(id));
                                 for (auto [id, sel] : c.selections)
                                   selections.emplace_back(id, d.GetDlgItem(id)->CurSel());
                                 // Later, so a result the keys gave stays.
                                 au::Post([&d] { d.EndDialog(kLeftOpen); });
                               },
                               {}});
    const int result = dialog.DoModal();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(result, c.result ? c.result : kLeftOpen);
    if (c.result) continue;
    EXPECT_EQ(focus, c.focus);
    EXPECT_EQ(checks, c.checks);
    EXPECT_EQ(selections, c.selections);
  }
}

// F4 and Alt+Down open a drop-down list without changing its selection; Esc then closes the
// list and leaves the dialog open.
TEST_P(FrameworkTest, KeysOpenADropDownList) {
  if (IsHeadless()) GTEST_SKIP() << "no list to show without windows";
  for (const char* keys : {"Tab Tab F4", "Tab Tab Alt+Down"}) {
    SCOPED_TRACE(keys);
    ui::Dialog dialog("aac.dll", 5000);
    bool openAfterKeys = false, closedAfterEscape = false;
    int selection = -1;
    ScopedClient client(Client{[&](ui::Dialog& d) {
                                 ShowAsOpened(d);
                                 ui::Window* list = d.GetDlgItem(5007);
                                 au::PressKeys(d, keys);
                                 // The list may open on the loop's next turn.
                                 au::Post(
                                     [&d, &openAfterKeys, &closedAfterEscape, &selection, list] {
                                       openAfterKeys = au::IsListOpen(list);
                                       au::PressKeys(d, "Escape");
                                       au::Post(
                                           [&d, &closedAfterEscape, &selection, list] {
                                             closedAfterEscape = !au::IsListOpen(list);
                                             selection = list->CurSel();
                                             d.EndDialog(kLeftOpen);
                                           },
                                           200);
                                     },
                                     200);
                               },
                               {}});
    EXPECT_EQ(dialog.DoModal(), kLeftOpen);
    EXPECT_TRUE(openAfterKeys);
    EXPECT_TRUE(closedAfterEscape);
    EXPECT_EQ(selection, 3);
  }
}

// A sequence with a name that is no key presses nothing of it.
TEST_P(FrameworkTest, UnknownKeyNamesPressNothing) {
  TestDialog dlg(log);
  RunWith(dlg, [&](ui::Dialog& d) {
    ui::Window* first = d.Focus();
    for (const char* keys : {"Tab Bogus", "Tab Alt+", "Tab Ctrl+A", "Tab tab"}) {
      EXPECT_FALSE(au::PressKeys(d, keys)) << keys;
      EXPECT_EQ(d.Focus(), first) << keys;
    }
    EXPECT_TRUE(au::PressKeys(d, "Tab"));
    EXPECT_NE(d.Focus(), first);
    d.EndDialog(ui::IDOK);
  });
}
