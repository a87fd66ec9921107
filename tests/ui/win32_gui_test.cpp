// The Win32 back end in real dialogs of the system's dialog manager (in the Windows build,
// under Wine on a virtual desktop): the framework cases through automation, keys through the
// dialog manager, the system's message boxes answered through their window handles, a run
// ended from another thread, and a screenshot of the test dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "tests/common/win32_screenshot.h"
#include "tests/ui/framework_test.h"
#include "tests/ui/test_dialog.h"
#include "ui/ui.h"

#include <windows.h>
// The framework's own names for these.
#undef IDOK
#undef IDCANCEL
#undef IDYES
#undef IDNO
#undef MB_YESNO
#undef MB_ICONQUESTION
#undef MessageBox
#undef SetDlgItemText

namespace {

namespace au = ui::automation;
using ui_test::TestDialog;

// Runs the shared FrameworkTest cases on this back end: the parameter reaches ForceBackend through
// the fixture's SetUp and makes IsHeadless() false, so cases that would wait for a user can tell.
INSTANTIATE_TEST_SUITE_P(Win32, FrameworkTest, ::testing::Values(ui::BackendKind::Win32));

// GoogleTest builds a new fixture for each test, so every test starts with an empty log.
// TestDialog keeps a reference to the log it is given, and as a fixture member the log outlives
// the dialogs the tests create.
class Win32Gui : public ::testing::Test {
 protected:
  void SetUp() override { ui::ForceBackend(ui::BackendKind::Win32); }
  std::vector<std::string> log;
};

// Gives the system window behind a framework window, for reading state from Windows itself and not
// from the framework's own record.
HWND Handle(const ui::Window* w) { return static_cast<HWND>(au::NativeHandle(w)); }

// Looks for the exact entry anywhere in the log; the order of entries plays no part.
bool Logged(const std::vector<std::string>& log, const std::string& entry) {
  return std::find(log.begin(), log.end(), entry) != log.end();
}

TEST_F(Win32Gui, KeysGoThroughTheDialogManager) {
  TestDialog dlg(log);
  HWND focusAfterTab = nullptr;
  bool shot = false;
  au::ScopedClient client(au::Client{[&](ui::Dialog& d) {
                                       // A time limit, posted before anything that can fail. An
                                       // ASSERT below leaves only this callback while the dialog
                                       // stays open; after 20 seconds this ends it with -2, which
                                       // the check for IDOK reports as a failure where the test
                                       // would otherwise hang.
                                       au::Post([&d] { d.EndDialog(-2); }, 20000);
                                       SetForegroundWindow(Handle(d.Root()));
                                       ASSERT_TRUE(au::Focus(d.GetDlgItem(30)));
                                       HWND edit = Handle(d.GetDlgItem(30));
                                       ASSERT_NE(edit, nullptr);
                                       // Drops what opening the dialog and moving the focus have
                                       // logged, so the entries checked later come from the keys.
                                       log.clear();
                                       // Queued as a keyboard would queue them: the dialog
                                       // manager's loop takes them after this returns.
                                       for (char c : std::string("4a5")) PostMessageA(edit, WM_CHAR, c, 1);
                                       // Queued behind the characters, so the edit has taken its
                                       // text before it loses the focus. The next tab stop is edit
                                       // 31, the read-only one.
                                       PostMessageA(edit, WM_KEYDOWN, VK_TAB, 1);
                                       // Posting instead of calling directly lets this callback
                                       // return, so that the modal loop can work through the
                                       // queued keys during the 300 ms. The references captured
                                       // stay valid because DoModal is still running then.
                                       au::Post(
                                           [&] {
                                             // GetFocus reports the focus of the calling thread's
                                             // own message queue, so it has to be asked here,
                                             // inside the dialog's loop, and not after DoModal.
                                             focusAfterTab = GetFocus();
                                             shot = ui_test::Screenshot(d, "ui-test-dialog-win32");
                                             // Enter on the read-only edit: the default button.
                                             PostMessageA(GetFocus(), WM_KEYDOWN, VK_RETURN, 1);
                                           },
                                           300);
                                     },
                                     {}});
  // IDOK shows that Enter reached the default button; the time limit would have given -2.
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.editMember, "45") << "the edit takes digits only";
  EXPECT_TRUE(Logged(log, "change 30"));
  EXPECT_TRUE(Logged(log, "kill 30")) << "Tab moved the focus on";
  EXPECT_NE(focusAfterTab, nullptr);
  EXPECT_EQ(log.back(), "ok");
  EXPECT_TRUE(shot);
}

TEST_F(Win32Gui, SystemMessageBoxAnsweredThroughItsWindow) {
  TestDialog dlg(log);
  int answer = 0;
  std::string caption, text;
  bool shot = false;
  au::ScopedClient client(
      au::Client{[&](ui::Dialog& d) {
                   // Has to be posted before the message box opens, because MessageBox does not
                   // return until it is answered. The box's own message loop delivers the
                   // callback.
                   au::Post(
                       [&] {
                         // #32770 is the class the system gives its dialog windows. The title
                         // tells this box from other windows of that class.
                         HWND box = FindWindowA("#32770", "Question");
                         if (!box) return;
                         char buffer[128] = {};
                         GetWindowTextA(box, buffer, sizeof buffer);
                         caption = buffer;
                         // Walks the box's direct children for the message text. The icon sits in
                         // a Static of its own, so the class is not enough, and an empty text must
                         // not replace the one found.
                         for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                           GetClassNameA(c, buffer, sizeof buffer);
                           // Window class names do not depend on case, so the comparison ignores
                           // it.
                           if (lstrcmpiA(buffer, "Static") != 0) continue;
                           GetWindowTextA(c, buffer, sizeof buffer);
                           if (*buffer) text = buffer;
                         }
                         // Taken before the click, since the box is gone once it is answered.
                         shot = ui_test::ScreenshotWindow(box, "ui-message-box-win32");
                         // This GetDlgItem is the Win32 function, which finds the button by
                         // number, so the framework's IDNO has to equal the system's. The click
                         // ends the box and lets the MessageBox call below return.
                         SendMessageA(GetDlgItem(box, ui::IDNO), BM_CLICK, 0, 0);
                       },
                       300);
                   answer = d.MessageBox("Keep the changes?", "Question", ui::MB_YESNO | ui::MB_ICONQUESTION);
                   d.EndDialog(ui::IDOK);
                 },
                 {}});
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(answer, ui::IDNO);
  // FindWindowA ignores case when it matches a title, so this comparison adds the exact spelling.
  EXPECT_EQ(caption, "Question");
  EXPECT_EQ(text, "Keep the changes?");
  EXPECT_TRUE(shot);
}

TEST_F(Win32Gui, EndedFromAnotherThread) {
  TestDialog dlg(log);
  // Declared outside the callback, because the thread runs on after the callback returns and is
  // joined only after DoModal.
  std::thread host;
  au::ScopedClient client(au::Client{[&](ui::Dialog& d) {
                                       // Should the other thread's call not end the run, this ends
                                       // it after 20 seconds with -2, which differs from the
                                       // expected IDCANCEL.
                                       au::Post([&d] { d.EndDialog(-2); }, 20000);
                                       host = std::thread([&d] {
                                         // The pause gives the callback time to return, so the
                                         // call arrives while the dialog is in its message loop.
                                         std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                         d.EndDialog(ui::IDCANCEL);
                                       });
                                     },
                                     {}});
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  // Joined while `dlg` still exists, since the thread holds a reference to it. Destroying a
  // std::thread that is still joinable would end the process.
  host.join();
  EXPECT_FALSE(Logged(log, "cancel")) << "ended, not cancelled through OnCancel";
}

TEST_F(Win32Gui, ControlsAreRealWindowsOfTheirClass) {
  TestDialog dlg(log);
  au::ScopedClient client(
      au::Client{[&](ui::Dialog& d) {
                   HWND root = Handle(d.Root());
                   ASSERT_NE(root, nullptr);
                   char buffer[64] = {};
                   GetWindowTextA(root, buffer, sizeof buffer);
                   EXPECT_STREQ(buffer, "Test dialog");
                   RECT client{};
                   GetClientRect(root, &client);
                   // A client rectangle starts at 0, 0, so its right and bottom are the width and
                   // height.
                   EXPECT_EQ(client.right, d.Root()->ClientRect().right);
                   EXPECT_EQ(client.bottom, d.Root()->ClientRect().bottom);
                   for (ui::Window* w : d.Root()->Children()) {
                     HWND h = Handle(w);
                     ASSERT_NE(h, nullptr);
                     GetClassNameA(h, buffer, sizeof buffer);
                     // The system may report a class in another case than the framework spells it,
                     // as in Button and BUTTON.
                     EXPECT_EQ(lstrcmpiA(buffer, w->ClassName()), 0) << w->Id();
                     EXPECT_EQ(GetParent(h), root);
                     // Controls without an id, such as the label, carry -1 in the framework, and
                     // the system's number is not compared for them.
                     if (w->Id() != -1) {
                       EXPECT_EQ(GetDlgCtrlID(h), w->Id());
                     }
                     RECT r{};
                     GetWindowRect(h, &r);
                     // GetWindowRect answers in screen coordinates, while GetRect counts from the
                     // dialog's client area. The rectangle is converted as two points. Only its
                     // corner is compared afterwards: the height a template gives a combo box
                     // includes the drop-down list, so heights need not agree.
                     MapWindowPoints(nullptr, root, reinterpret_cast<POINT*>(&r), 2);
                     EXPECT_EQ(r.left, w->GetRect().left) << w->Id();
                     EXPECT_EQ(r.top, w->GetRect().top) << w->Id();
                   }
                   // Code changes reach the windows.
                   d.SetDlgItemText(30, "77");
                   GetWindowTextA(Handle(d.GetDlgItem(30)), buffer, sizeof buffer);
                   EXPECT_STREQ(buffer, "77");
                   d.CheckDlgButton(13, 1);
                   // Asks the check box itself, so the test sees whether the change reached the
                   // window.
                   EXPECT_EQ(SendMessageA(Handle(d.GetDlgItem(13)), BM_GETCHECK, 0, 0), BST_CHECKED);
                   d.GetDlgItem(21)->SetCurSel(2);
                   // Combo box 21 is sorted, so index 2 is "gamma" after "Alpha" and "beta".
                   // Framework and window must agree on the sorted index.
                   EXPECT_EQ(SendMessageA(Handle(d.GetDlgItem(21)), CB_GETCURSEL, 0, 0), 2);
                   d.GetDlgItem(21)->AddItem("Delta");
                   // Three items come from the template and one was just added.
                   EXPECT_EQ(SendMessageA(Handle(d.GetDlgItem(21)), CB_GETCOUNT, 0, 0), 4);
                   d.EnableDlgItem(40, false);
                   EXPECT_FALSE(IsWindowEnabled(Handle(d.GetDlgItem(40))));
                   d.ShowDlgItem(40, false);
                   // IsWindowVisible also needs the parents to be visible; the dialog itself has
                   // not been hidden here.
                   EXPECT_FALSE(IsWindowVisible(Handle(d.GetDlgItem(40))));
                   d.EndDialog(ui::IDOK);
                 },
                 {}});
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
}

// Texts are ANSI in the process code page, whatever the system's is: a host of another
// language sets its own, and the windows show the characters the bytes mean there.
TEST_F(Win32Gui, TextsShowInTheProcessCodePage) {
  // The expected texts are wide strings written with escapes, so they depend neither on the source
  // file's encoding nor on the code page under test.
  struct Case {
    uint32_t codePage;
    const char* shot;
    const wchar_t* caption;
    const wchar_t* label;
  } cases[] = {
      {1252, "ui-texts-1252-win32", L"Dateieinzelheiten", L"Gr\u00f6\u00dfe"},
      {932, "ui-texts-932-win32", L"\u30d5\u30a1\u30a4\u30eb\u306e\u8a73\u7d30", L"\u30bf\u30a4\u30c8\u30eb"},
      {1251, "ui-texts-1251-win32", L"\u0421\u0432\u0435\u0434\u0435\u043d\u0438\u044f",
       L"\u041d\u0430\u0437\u0432\u0430\u043d\u0438\u0435"},
  };
  // The length of -1 makes the conversion include the terminating zero. The buffer's 256 bytes are
  // ample for these short texts.
  auto utf8 = [](const wchar_t* text) {
    char buffer[256] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
    return std::string(buffer);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    // The code page belongs to the process, so it is set before the dialog of this round is built.
    ASSERT_TRUE(platform::SetAnsiCodePage(c.codePage));
    // The wide text goes through UTF-8 to the bytes of the code page under test: the o with two
    // dots is c3 b6 in UTF-8 and the single byte f6 in 1252.
    const std::string caption = platform::Utf8ToAnsi(utf8(c.caption), c.codePage);
    const std::string label = platform::Utf8ToAnsi(utf8(c.label), c.codePage);
    std::wstring shownCaption, shownLabel, shownItem;
    std::string itemBack;
    bool shot = false;
    TestDialog dlg(log);
    au::ScopedClient client(au::Client{[&](ui::Dialog& d) {
                                         d.Root()->SetText(caption);
                                         ui::Window* text = nullptr;
                                         // The label has no id to ask for, but it is the test
                                         // template's only control of this kind.
                                         for (ui::Window* w : d.Root()->Children())
                                           if (w->Kind() == ui::ControlKind::Text) text = w;
                                         ASSERT_NE(text, nullptr);
                                         text->SetText(label);
                                         // Combo box 20 is not sorted and already holds "beta" and
                                         // "alpha", so the new item lands at index 2, which the
                                         // calls below rely on.
                                         d.GetDlgItem(20)->AddItem(label);
                                         wchar_t buffer[128] = {};
                                         // The wide functions return the characters the window
                                         // holds, so the result can be compared with the wide text
                                         // directly.
                                         GetWindowTextW(Handle(d.Root()), buffer, 128);
                                         shownCaption = buffer;
                                         GetWindowTextW(Handle(text), buffer, 128);
                                         shownLabel = buffer;
                                         // CB_GETLBTEXT takes no buffer size, so the buffer must
                                         // be large enough beforehand; 128 characters are plenty
                                         // for these labels.
                                         SendMessageW(Handle(d.GetDlgItem(20)), CB_GETLBTEXT, 2,
                                                      reinterpret_cast<LPARAM>(buffer));
                                         shownItem = buffer;
                                         // What a user picks comes back in the same bytes.
                                         au::Select(d.GetDlgItem(20), 2);
                                         itemBack = d.GetDlgItem(20)->ItemText(d.GetDlgItem(20)->CurSel());
                                         // The delay lets the windows paint before the screenshot.
                                         // DoModal returns within this round of the loop, so the
                                         // references to `d`, `c` and `shot` are still good when
                                         // the callback runs.
                                         au::Post(
                                             [&] {
                                               shot = ui_test::Screenshot(d, c.shot);
                                               d.EndDialog(ui::IDOK);
                                             },
                                             200);
                                       },
                                       {}});
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(shownCaption, c.caption);
    EXPECT_EQ(shownLabel, c.label);
    EXPECT_EQ(shownItem, c.label);
    EXPECT_EQ(itemBack, label);
    EXPECT_TRUE(shot);
  }
  // Puts the process-wide setting back for the tests that run after this one.
  platform::SetAnsiCodePage(platform::kCodePageWestern);
}

}  // namespace

namespace {

// The plug-in's dialogs at the system's DPI, each kept as a screenshot named after it (the
// Windows tests run this once at 96 DPI and once at 144). The logo is stretched with the dialog
// units: at 96 DPI, where the units are 6 x 13, it keeps the 139 x 65 pixels it was drawn at.
TEST(Win32Dpi, DialogsAndLogoAtTheSystemDpi) {
  // This test has no fixture to choose the back end, so it does so itself.
  ui::ForceBackend(ui::BackendKind::Win32);
  // The device context of the whole screen, needed only for reading the DPI and released right
  // after.
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  struct Case {
    int templateId;
    const char* name;
  } cases[] = {{5000, "settings"}, {5009, "calculator"}, {4003, "details"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Dialog dialog("aac.dll", c.templateId);
    const std::string shot = std::string("ui-") + c.name + "-" + std::to_string(dpi) + "dpi-win32";
    bool shown = false;
    // Zeroed, so that a dialog whose picture yields no bitmap leaves a size of 0 and fails the
    // size checks below.
    BITMAP logo{};
    ui::BaseUnits units;
    au::ScopedClient client(au::Client{[&](ui::Dialog& d) {
                                         units = d.GetBaseUnits();
                                         for (ui::Window* w : d.Root()->Children())
                                           if (w->Kind() == ui::ControlKind::Picture) {
                                             // Asks the control for the bitmap it really shows,
                                             // which is the stretched one. The handle is only read
                                             // here and still belongs to the control's side, so it
                                             // is not deleted.
                                             auto bitmap = reinterpret_cast<HBITMAP>(
                                                 SendMessageA(Handle(w), STM_GETIMAGE, IMAGE_BITMAP, 0));
                                             GetObjectA(bitmap, sizeof logo, &logo);
                                           }
                                         au::Post(
                                             [&] {
                                               shown = ui_test::Screenshot(d, shot);
                                               d.EndDialog(ui::IDOK);
                                             },
                                             200);
                                       },
                                       {}});
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_TRUE(shown);
    // The remaining checks concern the logo of the settings dialog; the calculator's template, for
    // one, has no picture.
    if (c.templateId != 5000) continue;
    // At units of 9 x 20 this expects 208.5 rounded away from zero to 209, and 65 * 20 / 13 = 100.
    // The units are those the open dialog reported, so the check holds for any font the system
    // picks.
    EXPECT_EQ(logo.bmWidth, std::lround(139.0 * units.baseX / 6));
    EXPECT_EQ(logo.bmHeight, std::lround(65.0 * units.baseY / 13));
    // The two checks above would also pass if the units had stayed at 6 x 13. This one demands
    // real growth at 1.5 times 96 DPI: 139 * 3 / 2 is 208 in integers, less 2 for rounding, so at
    // least 206 pixels.
    if (dpi >= 144) {
      EXPECT_GE(logo.bmWidth, 139 * 3 / 2 - 2) << "units " << units.baseX << " x " << units.baseY;
    }
  }
}

}  // namespace
