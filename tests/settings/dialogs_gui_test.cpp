// The settings dialog and the calculator in real FLTK windows on a private Xvfb display, driven
// by real input events from xdotool; a screenshot of each window is kept in build/screenshots/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "settings/bitrate_calculator_dialog.h"
#include "settings/encoder_settings_dialog.h"
#include "tests/common/gui_support.h"
#include "tests/settings/dialog_driver.h"
#include "tests/settings/keyboard_drive.h"
#include "ui/ui.h"

namespace {

namespace au = ui::automation;
using quarn::CBitrateCalculatorDlg;
using quarn::CEncoderSettingsDlg;
using D = CEncoderSettingsDlg;
using C = CBitrateCalculatorDlg;
using settings_test::FakeEncoder;
using settings_test::Source;
using namespace ui_test;

class DialogsGui : public ::testing::Test {
 protected:
  RealWindows realWindows_{90};
};

const std::string kSettingsTitle = "^MPEG-4 Advanced Audio Coding$";
const std::string kCalculatorTitle = "Bit-rate / Size Calculator$";

// A preset, fit-to-size with a size out of range (the warning) and then one in range, OK.
TEST_F(DialogsGui, PresetAndSizeByRealInput) {
  FakeEncoder e = Source(44100, 2, 100);
  Script script;
  int boxes = 0;
  au::ScopedClient client(au::Client{
      [&](ui::Dialog& d) {
        EndIfStillOpen(d);
        if (d.TemplateId() != D::kTemplateId) {
          ++boxes;  // the warning, answered by the script
          return;
        }
        script.Start(FindWindow(kSettingsTitle) + Screenshot("settings-dialog") +
                     ClickAt(d.GetDlgItem(D::kPresetList)) + Keys("Down Down Down Down Down Down Return") +
                     ClickAt(d.GetDlgItem(D::kFitToSizeRadio)) + ClickAt(d.GetDlgItem(D::kSizeEdit)) +
                     Retype("100") + Keys("Tab") + FindWindow("^Warning!$", "B") +
                     Screenshot("settings-size-warning", "B") + Keys("Return") + FindWindow(kSettingsTitle) +
                     ClickAt(d.GetDlgItem(D::kSizeEdit)) + Retype("1000") + Keys("Tab") +
                     Screenshot("settings-fit-to-size") + ClickAt(d.GetDlgItem(ui::IDOK)));
      },
      [](const au::MessageBoxInfo&) { return 0; }});  // shown for real
  CEncoderSettingsDlg dialog({e.View()});
  EXPECT_EQ(dialog.DoModal(), ui::IDOK);
  EXPECT_TRUE(script.Finish());
  EXPECT_EQ(boxes, 1);
  // Preset row 6 (128 kbit/s LC), then fit to 1000 KB over 100 s.
  EXPECT_EQ(e.settings.vbrMode, 0);
  EXPECT_EQ(e.settings.fitToSize, 1);
  EXPECT_EQ(e.settings.bitRate, 80);
  EXPECT_EQ(e.settings.aacProfile, 4);
  EXPECT_EQ(e.settings.maxSampleRate, 32000);
  EXPECT_EQ(e.settings.bandwidth, 13500);
  EXPECT_EQ(e.settings.sampleRate, 32000);
  for (const char* shot : {"settings-dialog", "settings-size-warning", "settings-fit-to-size"})
    EXPECT_TRUE(ScreenshotKept(shot)) << shot;
}

// The calculator opened from the settings dialog: a size typed, Apply, then Esc on the settings.
TEST_F(DialogsGui, CalculatorByRealInput) {
  FakeEncoder a = Source(44100, 2, 40), b = Source(48000, 1, 60);
  const quarn::EncoderSettings before = a.settings;
  Script settingsScript, calculatorScript;
  au::ScopedClient client(au::Client{
      [&](ui::Dialog& d) {
        EndIfStillOpen(d);
        if (d.TemplateId() == D::kTemplateId) {
          settingsScript.Start(FindWindow(kSettingsTitle) + ClickAt(d.GetDlgItem(D::kCalculatorButton)));
          return;
        }
        // The settings dialog's window stays in the shell variable
        // of its own script; this one finds it again.
        calculatorScript.Start(FindWindow(kCalculatorTitle, "K") + ClickAt(d.GetDlgItem(C::kSizeEdit), "K") +
                               Retype("1001") + Keys("Tab") + Screenshot("settings-calculator", "K") +
                               ClickAt(d.GetDlgItem(C::kApplyButton), "K") + FindWindow(kSettingsTitle) +
                               Screenshot("settings-after-calculator") + Keys("Escape"));
      },
      {}});
  CEncoderSettingsDlg dialog({a.View(), b.View()});
  EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
  EXPECT_TRUE(settingsScript.Finish());
  EXPECT_TRUE(calculatorScript.Finish());
  // Apply wrote these two at once and the Cancel kept them; nothing else changed.
  for (const FakeEncoder* e : {&a, &b}) {
    EXPECT_EQ(e->settings.bitRate, 81);
    EXPECT_EQ(e->settings.fitToSize, 1);
  }
  quarn::EncoderSettings expected = before;
  expected.bitRate = 81;
  expected.fitToSize = 1;
  EXPECT_TRUE(settings_test::Same(a.settings, expected));
  for (const char* shot : {"settings-calculator", "settings-after-calculator"})
    EXPECT_TRUE(ScreenshotKept(shot)) << shot;
}

// The keys through FLTK's event handling.
TEST_F(DialogsGui, ByKeysAlone) { settings_test::DriveByKeysAlone(); }

}  // namespace
