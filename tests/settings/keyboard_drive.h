// The settings dialog and its calculator from the keyboard alone, with the back end the test
// has chosen: a bit-rate mode by the arrows (its lists follow), a bit rate from its list, the
// calculator recomputing the size on Tab and closing by Enter without applying, OK by Enter.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "settings/bitrate_calculator_dialog.h"
#include "settings/encoder_settings_dialog.h"
#include "tests/settings/dialog_driver.h"
#include "ui/ui.h"

namespace settings_test {

inline void DriveByKeysAlone() {
  namespace au = ui::automation;
  using D = quarn::CEncoderSettingsDlg;
  using C = quarn::CBitrateCalculatorDlg;
  FakeEncoder e = Source(44100, 2, 100);
  bool listsFollowed = false, fitAfterCalculator = true;
  int focusAfterDown = 0, bitRateShown = 0;
  std::string sizeShown;
  au::ScopedClient client(au::Client{
      [&](ui::Dialog& d) {
        // A real window would wait for its user.
        au::Post([&d] { d.EndDialog(-2); }, 20000);
        if (d.TemplateId() == C::kTemplateId) {
          EXPECT_TRUE(au::Type(d.GetDlgItem(C::kBitRateEdit), "128"));
          EXPECT_TRUE(au::PressKeys(d, "Tab"));
          sizeShown = d.GetDlgItemText(C::kSizeEdit, 32);
          EXPECT_TRUE(au::PressKeys(d, "Return"));
          return;
        }
        // The defaults open on "Variable Bitrate".
        EXPECT_TRUE(au::PressKeys(d, "Tab Up"));
        listsFollowed =
            d.GetDlgItem(D::kBitRateList)->IsEnabled() && !d.GetDlgItem(D::kQualityList)->IsEnabled();
        EXPECT_TRUE(au::PressKeys(d, "Tab Down"));
        focusAfterDown = d.Focus() ? d.Focus()->Id() : 0;
        ui::Window* list = d.GetDlgItem(D::kBitRateList);
        bitRateShown = std::stoi(list->ItemText(list->CurSel()));
        // Round to "Calculator" the short way, and press it.
        EXPECT_TRUE(au::PressKeys(d, "Shift+Tab Shift+Tab Shift+Tab Shift+Tab Shift+Tab Space"));
        fitAfterCalculator = d.IsDlgButtonChecked(D::kFitToSizeRadio) != 0;
        // Off the push button, so that Enter is OK.
        EXPECT_TRUE(au::PressKeys(d, "Shift+Tab Return"));
      },
      {}});
  D dialog({e.View()});
  EXPECT_EQ(dialog.DoModal(), ui::IDOK);
  EXPECT_TRUE(listsFollowed) << "Up checked \"Constant Bitrate\" as a click would";
  EXPECT_EQ(focusAfterDown, D::kBitRateList);
  EXPECT_EQ(bitRateShown, 80);
  EXPECT_EQ(sizeShown, "1600") << "128 kbit/s over 100 s";
  EXPECT_FALSE(fitAfterCalculator) << "Enter closed the calculator without applying";
  EXPECT_EQ(e.settings.vbrMode, 0);
  EXPECT_EQ(e.settings.bitRate, 80);
  EXPECT_EQ(e.settings.fitToSize, 0);
}

}  // namespace settings_test
