// The FLTK back end in real windows on a private Xvfb display (tests/common/gui_support.h):
// the framework cases through automation, then real input events from xdotool, with
// screenshots of each window kept in build/screenshots/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "tests/common/gui_support.h"
#include "tests/ui/framework_test.h"
#include "tests/ui/test_dialog.h"
#include "ui/ui.h"

namespace {

namespace au = ui::automation;
using namespace ui_test;

// Keeps the real-window setup alive for the length of one test: the member is built before the
// test body starts and destroyed after it has returned.
class Gui : public ::testing::Test {
 protected:
  RealWindows realWindows_{60};
};

// The client only prepares the script; the clicks and keys then arrive as window events while
// DoModal runs, and reach the dialog's handlers without going through automation.
TEST_F(Gui, RealInputReachesTheHandlers) {
  std::vector<std::string> log;
  ui_test::TestDialog dlg(log);
  Script script;
  au::ScopedClient client(au::Client{
      [&](ui::Dialog& d) {
        EndIfStillOpen(d);
        // Leaves out the entries from opening the dialog, whose "change 30" would otherwise
        // satisfy the checks below before any input arrived.
        log.clear();
        // The script is put together while the dialog is open, since the controls whose positions
        // it needs exist only then. It ends with the focus in the edit, where Enter means OK.
        script.Start(FindWindow("^Test dialog$") + ClickAt(d.GetDlgItem(11)) + ClickAt(d.GetDlgItem(13)) +
                     ClickAt(d.GetDlgItem(30)) + Typed("4a5") + Keys("Tab") + ClickAt(d.GetDlgItem(20)) +
                     Keys("Down Return") + ClickAt(d.GetDlgItem(30)) + Typed("6") +
                     ClickAt(d.GetDlgItem(40)) + Screenshot("ui-test-dialog") +
                     // Enter on a focused push button clicks it,
                     // so back to the edit first.
                     ClickAt(d.GetDlgItem(30)) + Keys("Return"));
      },
      {}});
  int result = dlg.DoModal();
  // Checked after the run, so that a script that failed is reported apart from what the dialog
  // logged.
  EXPECT_TRUE(script.Finish());
  EXPECT_EQ(result, ui::IDOK);
  EXPECT_EQ(dlg.checkMember, 1);
  // "4a5" leaves "45", and the "6" typed after coming back to the edit is added at the end.
  EXPECT_EQ(dlg.editMember, "456");  // the letter was refused
  // Down and Return must select some entry; which one is left open.
  EXPECT_NE(dlg.comboMember, ui::kNoItem);
  // Gives the position of the first matching entry, or the size of the log when there is none. The
  // loop below therefore proves each entry present before positions are compared.
  auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry) - log.begin(); };
  for (const char* entry : {"click 11", "click 13", "change 30", "kill 30", "sel 20", "click 40"})
    EXPECT_LT(at(entry), static_cast<long>(log.size())) << entry;
  EXPECT_LT(at("click 11"), at("click 13"));
  EXPECT_LT(at("change 30"), at("kill 30"));
  // Clicking a button takes the focus first: the edit hears of it before the click.
  EXPECT_EQ(log[at("click 40") - 1], "kill 30");
  EXPECT_EQ(log.back(), "ok");
}

TEST_F(Gui, TemplatesInRealWindows) {
  struct Case {
    int templateId;
    // A pattern for the window title. The calculator's has no leading ^ because that title starts
    // with two spaces.
    const char* title;
    const char* shot;
    int closeWith;  // a control to click, or 0 for Esc
  } cases[] = {
      {5000, "^MPEG-4 Advanced Audio Coding$", "ui-template-5000", ui::IDCANCEL},
      {5009, "Bit-rate / Size Calculator$", "ui-template-5009", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templateId);
    ui::Dialog dialog("aac.dll", c.templateId);
    Script script;
    au::ScopedClient client(au::Client{[&](ui::Dialog& d) {
                                         EndIfStillOpen(d);
                                         // The same calls serve both templates: 5011 belongs to
                                         // 5000, the other three ids to 5009. They give the
                                         // screenshots some content.
                                         d.CheckDlgButton(5011, 1);
                                         d.SetDlgItemText(5038, "00:03:20");
                                         d.SetDlgItemText(5037, "128");
                                         d.SetDlgItemText(5027, "3132");
                                         std::string body = FindWindow(c.title) + Screenshot(c.shot);
                                         body += c.closeWith ? ClickAt(d.GetDlgItem(c.closeWith))
                                                             : Keys("Escape");
                                         script.Start(body);
                                       },
                                       {}});
    // The Cancel button and Esc both end the dialog with IDCANCEL, so one expectation fits both
    // cases.
    EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
    EXPECT_TRUE(script.Finish());
    EXPECT_TRUE(ScreenshotKept(c.shot));
  }
}

// A centred edit redrawn after typing and losing the focus shows what a fresh window shows
// with the same text set from code.
TEST_F(Gui, TypedTextInACentredEditStaysShown) {
  const int kEdit = 5027;  // the calculator's size edit: digits only, centred
  struct Run {
    const char* shot;
    bool typed;
  } runs[] = {{"ui-centred-edit-typed", true}, {"ui-centred-edit-set", false}};
  // Declared outside the loop because the screenshots are compared after both runs. The two
  // dialogs come from the same template, so one rectangle fits both.
  ui::Rect inside;
  for (const Run& run : runs) {
    SCOPED_TRACE(run.shot);
    ui::Dialog dialog("aac.dll", 5009);
    Script script;
    std::string shown;
    au::ScopedClient client(au::Client{[&](ui::Dialog& d) {
                                         EndIfStillOpen(d);
                                         ui::Rect r = d.GetDlgItem(kEdit)->GetRect();
                                         // Moves each side in by 3 pixels to keep the frame of the
                                         // edit out of the comparison: left 10 and right 50 become
                                         // 13 and 47.
                                         inside = ui::Rect{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
                                         std::string body = FindWindow("Bit-rate / Size Calculator$");
                                         // The digits-only edit drops the "a" from "31a32", which
                                         // leaves the same "3132" the other run sets from code.
                                         // Tab then takes the focus away, so the edit is redrawn
                                         // without it.
                                         if (run.typed)
                                           body +=
                                               ClickAt(d.GetDlgItem(kEdit)) + Typed("31a32") + Keys("Tab");
                                         else d.SetDlgItemText(kEdit, "3132");
                                         script.Start(body + Screenshot(run.shot) + Keys("Escape"));
                                       },
                                       {}});
    // Registered before DoModal, so it is in place when the focus leaves. It keeps the text as it
    // was at that moment, because the control is gone once the run is over.
    dialog.On(kEdit, ui::Notification::KillFocus, [&] { shown = dialog.GetDlgItemText(kEdit, 64); });
    EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
    EXPECT_TRUE(script.Finish());
    if (run.typed) {
      EXPECT_EQ(shown, "3132");
    }
  }
  // Guards the comparison that follows: two edits that both came out blank would also differ in 0
  // pixels. Background and one text colour make 2, so more than that points to smoothed glyphs.
  EXPECT_GT(ColoursIn(runs[1].shot, inside), 2) << "the text set from code is drawn";
  EXPECT_EQ(DifferingPixels(runs[0].shot, inside, runs[1].shot, inside), 0);
}

// Texts in the code page of a Japanese, Chinese, Korean, Cyrillic or Greek system are drawn
// with real glyphs: two different characters look different (a face without them draws the
// same empty box for both).
TEST_F(Gui, TextsOfEachCodePageDrawRealGlyphs) {
  // Both texts are 30 x 14 units, so their rectangles can be compared pixel by pixel.
  const char* kTemplate = R"(DIALOG 120 40
CAPTION "Glyphs"
FONT 8 "MS Sans Serif"
STYLE caption sysmenu modalframe
CONTROL text 1001 "" 10 10 30 14
CONTROL text 1002 "" 60 10 30 14
)";
  struct Case {
    uint32_t codePage;
    const char* first;  // UTF-8
    const char* second;
  } cases[] = {
      {932, "日", "本"}, {936, "中", "国"}, {949, "한", "국"},
      {950, "中", "國"}, {1251, "Ж", "Я"},  {1253, "Ω", "Ψ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    // Set before the dialog is built, so that its texts are drawn under this code page.
    ASSERT_TRUE(platform::SetAnsiCodePage(c.codePage));
    const std::string shot = "ui-glyphs-" + std::to_string(c.codePage);
    ui::Dialog dialog(*ui::ParseDialogTemplate(kTemplate));
    Script script;
    ui::Rect first, second;
    au::ScopedClient client(au::Client{[&](ui::Dialog& d) {
                                         EndIfStillOpen(d);
                                         // The dialog takes its text in the bytes of the current
                                         // code page, so the UTF-8 literals are converted first.
                                         d.SetDlgItemText(1001, platform::Utf8ToAnsi(c.first, c.codePage));
                                         d.SetDlgItemText(1002, platform::Utf8ToAnsi(c.second, c.codePage));
                                         first = d.GetDlgItem(1001)->GetRect();
                                         second = d.GetDlgItem(1002)->GetRect();
                                         script.Start(FindWindow("^Glyphs$") + Screenshot(shot) +
                                                      Keys("Escape"));
                                       },
                                       {}});
    EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
    EXPECT_TRUE(script.Finish());
    // The code page is global and would carry over into later tests. It is put back before the
    // pixel checks, which do not need it.
    platform::SetAnsiCodePage(platform::kCodePageWestern);
    EXPECT_GT(ColoursIn(shot, first), 2) << "something is drawn";
    // Compares two places in one screenshot, the first character against the second.
    EXPECT_GT(DifferingPixels(shot, first, shot, second), 0);
  }
}

// The plug-in's dialogs with their own 8-point font and with a larger one, each kept as a
// screenshot. The logo follows the dialog units: with 12 points (9 x 20 units, not 6 x 13) it
// fills the picture's larger rectangle, where at its drawn size that corner would stay blank.
TEST_F(Gui, DialogsAndLogoAtTwoFontSizes) {
  const int kPoints[] = {8, 12};
  struct Case {
    int templateId;
    const char* name;
    const char* title;
  } cases[] = {{5000, "settings", "^MPEG-4 Advanced Audio Coding$"},
               {5009, "calculator", "Bit-rate / Size Calculator$"},
               {4003, "details", "^File details$"}};
  for (int points : kPoints) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(points));
      std::optional<ui::DialogTemplate> tmpl = ui::LoadDialogTemplate("aac.dll", c.templateId);
      ASSERT_TRUE(tmpl);
      tmpl->font.pointSize = points;
      ui::Dialog dialog(*tmpl, "aac.dll");
      const std::string shot = std::string("ui-") + c.name + "-" + std::to_string(points) + "pt";
      ui::Rect picture;
      Script script;
      au::ScopedClient client(au::Client{[&](ui::Dialog& d) {
                                           EndIfStillOpen(d);
                                           for (ui::Window* w : d.Root()->Children())
                                             if (w->Kind() == ui::ControlKind::Picture)
                                               picture = w->GetRect();
                                           script.Start(FindWindow(c.title) + Screenshot(shot) +
                                                        Keys("Escape"));
                                         },
                                         {}});
      EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
      EXPECT_TRUE(script.Finish());
      EXPECT_TRUE(ScreenshotKept(shot));
      if (c.templateId == 5000 && points == 12) {
        // Beyond 139 x 65 pixels, within the 208 x 100 the logo is stretched to.
        const ui::Rect corner{picture.left + 150, picture.top + 72, picture.left + 200, picture.top + 95};
        EXPECT_GT(ColoursIn(shot, corner), 4);
      }
    }
  }
}

// Keys from the X server, as a user types them (the key table runs through FLTK's handling
// of the same events): the radio group, a list and a shared mnemonic.
TEST_F(Gui, RealKeysFollowTheDialogRules) {
  ui::Dialog dialog("aac.dll", 5000);
  Script script;
  int focus = 0, constant = 0, quality = -1, pns = -1, exportAac = -1;
  dialog.On(ui::IDCANCEL, ui::Notification::Clicked, [&] {
    focus = dialog.Focus() ? dialog.Focus()->Id() : 0;
    constant = dialog.IsDlgButtonChecked(5010);
    quality = dialog.GetDlgItem(5007)->CurSel();
    pns = dialog.IsDlgButtonChecked(5019);
    exportAac = dialog.IsDlgButtonChecked(5032);
    dialog.EndDialog(ui::IDCANCEL);
  });
  au::ScopedClient client(au::Client{[&](ui::Dialog& d) {
                                       EndIfStillOpen(d);
                                       d.CheckDlgButton(5011, 1);
                                       d.EnableDlgItem(5006, false);
                                       d.GetDlgItem(5007)->SetCurSel(3);
                                       d.ShowDlgItem(5019, true);
                                       script.Start(FindWindow("^MPEG-4 Advanced Audio Coding$") +
                                                    Keys("Tab Up Tab Down alt+e alt+e Escape"));
                                     },
                                     {}});
  EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
  EXPECT_TRUE(script.Finish());
  EXPECT_EQ(constant, 1) << "Up checked the button it reached";
  EXPECT_EQ(quality, 4) << "Down moved the list's selection";
  EXPECT_EQ(focus, 5032) << "the second Alt+E moved on to the second box with E";
  EXPECT_EQ(pns, 0);
  EXPECT_EQ(exportAac, 0);
}

TEST_F(Gui, MessageBoxInARealWindow) {
  std::vector<std::string> log;
  ui_test::TestDialog dlg(log);
  int answer = 0;
  Script script;
  // Runs inside the handler of button 40, with the outer dialog still open beneath the box.
  dlg.onNested = [&](ui_test::TestDialog& self) {
    // Started before MessageBox is called, because that call returns only once the box has been
    // answered.
    script.Start(FindWindow("^Warning!$") + Screenshot("ui-message-box") + Keys("Return"));
    answer = self.MessageBox("Bit rate you are requesting can't be achieved!\nValid: ~ 200 to  ~ 5600",
                             "Warning!", ui::MB_OK | ui::MB_ICONEXCLAMATION);
    self.EndDialog(ui::IDOK);
  };
  au::ScopedClient client(au::Client{[&](ui::Dialog& d) {
                                       EndIfStillOpen(d);
                                       // The client is called for the message box too, as that
                                       // runs as a dialog of its own. The comparison keeps the
                                       // click to the outer dialog.
                                       if (&d == &dlg) au::Click(d.GetDlgItem(40));
                                     },
                                     {}});
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_TRUE(script.Finish());
  EXPECT_EQ(answer, ui::IDOK);
}

}  // namespace

// Runs the shared cases on this back end; the fixture's SetUp selects it before each of them.
INSTANTIATE_TEST_SUITE_P(Fltk, FrameworkTest, ::testing::Values(ui::BackendKind::Fltk));
