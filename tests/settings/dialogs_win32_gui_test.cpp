// The settings dialog and the calculator as real Win32 dialogs (in the Windows build, under
// Wine on a virtual desktop), driven through automation and the windows' handles; the size
// warning is the system's message box. Screenshots in build-win32/screenshots/.
#include <gtest/gtest.h>

#include <string>

#include "settings/bitrate_calculator_dialog.h"
#include "settings/encoder_settings_dialog.h"
#include "tests/common/win32_screenshot.h"
#include "tests/settings/dialog_driver.h"
#include "tests/settings/keyboard_drive.h"
#include "ui/ui.h"

#include <windows.h>
#undef IDOK
#undef IDCANCEL

namespace {

namespace au = ui::automation;
using D = quarn::CEncoderSettingsDlg;
using C = quarn::CBitrateCalculatorDlg;
using settings_test::FakeEncoder;
using settings_test::Source;

class DialogsWin32 : public ::testing::Test {
 protected:
  void SetUp() override { ui::ForceBackend(ui::BackendKind::Win32); }
};

// Answers the system's message box with this caption by clicking its OK button, after a
// screenshot; false when no such box is up.
bool AnswerMessageBox(const char* caption, const std::string& shot) {
  HWND box = FindWindowA("#32770", caption);
  if (!box) return false;
  ui_test::ScreenshotWindow(box, shot);
  SendMessageA(GetDlgItem(box, 1), BM_CLICK, 0, 0);
  return true;
}

// A preset, fit-to-size with a size out of range (the warning) and then one in range, OK.
TEST_F(DialogsWin32, PresetAndSizeWarning) {
  FakeEncoder e = Source(44100, 2, 100);
  int warnings = 0;
  bool shots = true;
  au::ScopedClient client(au::Client{
      [&](ui::Dialog& d) {
        au::Post([&d] { d.EndDialog(-2); }, 30000);
        shots &= ui_test::Screenshot(d, "settings-dialog-win32");
        EXPECT_TRUE(au::Select(d.GetDlgItem(D::kPresetList), 6));
        EXPECT_TRUE(au::Click(d.GetDlgItem(D::kFitToSizeRadio)));
        EXPECT_TRUE(au::Type(d.GetDlgItem(D::kSizeEdit), "100"));
        // The warning comes up when the edit loses the focus.
        au::Post([&] { warnings += AnswerMessageBox("Warning!", "settings-size-warning-win32"); }, 300);
        EXPECT_TRUE(au::PressTab(d));
        EXPECT_TRUE(au::Type(d.GetDlgItem(D::kSizeEdit), "1000"));
        EXPECT_TRUE(au::PressTab(d));
        shots &= ui_test::Screenshot(d, "settings-fit-to-size-win32");
        EXPECT_TRUE(au::Click(d.GetDlgItem(ui::IDOK)));
      },
      {}});
  D dialog({e.View()});
  EXPECT_EQ(dialog.DoModal(), ui::IDOK);
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(shots);
  // Preset row 6 (128 kbit/s LC), then fit to 1000 KB over 100 s.
  EXPECT_EQ(e.settings.vbrMode, 0);
  EXPECT_EQ(e.settings.fitToSize, 1);
  EXPECT_EQ(e.settings.bitRate, 80);
  EXPECT_EQ(e.settings.aacProfile, 4);
  EXPECT_EQ(e.settings.maxSampleRate, 32000);
  EXPECT_EQ(e.settings.bandwidth, 13500);
  EXPECT_EQ(e.settings.sampleRate, 32000);
}

// The calculator opened from the settings dialog: a size typed, Apply, then Esc on the settings.
TEST_F(DialogsWin32, CalculatorApplyThenCancel) {
  FakeEncoder a = Source(44100, 2, 40), b = Source(48000, 1, 60);
  const quarn::EncoderSettings before = a.settings;
  int calculatorRuns = 0;
  bool shots = true;
  au::ScopedClient client(au::Client{[&](ui::Dialog& d) {
                                       au::Post([&d] { d.EndDialog(-2); }, 30000);
                                       if (d.TemplateId() == D::kTemplateId) {
                                         EXPECT_TRUE(au::Click(d.GetDlgItem(D::kCalculatorButton)));
                                         shots &= ui_test::Screenshot(d, "settings-after-calculator-win32");
                                         EXPECT_TRUE(au::PressEscape(d));
                                         return;
                                       }
                                       ++calculatorRuns;
                                       EXPECT_TRUE(au::Type(d.GetDlgItem(C::kSizeEdit), "1001"));
                                       EXPECT_TRUE(au::PressTab(d));
                                       shots &= ui_test::Screenshot(d, "settings-calculator-win32");
                                       EXPECT_TRUE(au::Click(d.GetDlgItem(C::kApplyButton)));
                                     },
                                     {}});
  D dialog({a.View(), b.View()});
  EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
  EXPECT_EQ(calculatorRuns, 1);
  EXPECT_TRUE(shots);
  // Apply wrote these two at once and the Cancel kept them; nothing else changed.
  quarn::EncoderSettings expected = before;
  expected.bitRate = 81;
  expected.fitToSize = 1;
  EXPECT_TRUE(settings_test::Same(a.settings, expected));
  EXPECT_EQ(b.settings.bitRate, 81);
  EXPECT_EQ(b.settings.fitToSize, 1);
}

// The keys through the dialog manager.
TEST_F(DialogsWin32, ByKeysAlone) { settings_test::DriveByKeysAlone(); }

}  // namespace
