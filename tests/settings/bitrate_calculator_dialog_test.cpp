// The bit-rate / size calculator, headless, driven through automation.
#include <gtest/gtest.h>

#include <string>

#include "settings/bitrate_calculator_dialog.h"
#include "tests/settings/dialog_driver.h"

namespace {

using quarn::CBitrateCalculatorDlg;
using namespace settings_test;
namespace au = ui::automation;
using C = CBitrateCalculatorDlg;

// Fractions of a second are dropped, so 200.5 gives 00:03:20, and the clock wraps after a day:
// 90000 - 86400 leaves 3600, shown as 01:00:00.
TEST(Calculator, TimeOfDay) {
  struct {
    double seconds;
    const char* shown;
  } cases[] = {{200.5, "00:03:20"},   {90000, "01:00:00"}, {0, "00:00:00"},
               {86399.9, "23:59:59"}, {86400, "00:00:00"}, {3 * 3600 + 7, "03:00:07"}};
  for (auto c : cases) EXPECT_EQ(quarn::FormatTimeOfDay(c.seconds), c.shown) << c.seconds;
}

// The user types into one edit and moves the focus away; the other follows.
TEST(Calculator, EditsFollowEachOther) {
  // The edits are tied by size = rate x seconds / 8: 128 x 100 / 8 = 1600, and 81 x 33.3 / 8 =
  // 337.16, shown as 337. Rates are held to 16..448, so a typed 500 becomes 448 and the size
  // follows to 5600. A size turned into a rate rounds up: 1001 x 8 / 100 = 80.08 gives 81.
  struct Case {
    const char* name;
    double total;
    int32_t startRate;
    int edit;  // typed into, then the focus moves on
    const char* typed;
    const char *rateShown, *sizeShown;
    // Checked apart from the texts, because the two can differ: a typed 1012 stays on screen while
    // the member ends at 1011.
    int32_t bitRate, size;  // members afterwards
  } cases[] = {
      {"opening only", 100, 128, 0, nullptr, "128", "1600", 128, 1600},
      {"opening over 200.5 s", 200.5, 64, 0, nullptr, "64", "1604", 64, 1604},
      {"500 kbit/s: 448", 100, 128, C::kBitRateEdit, "500", "448", "5600", 448, 5600},
      {"10 kbit/s: 16", 100, 128, C::kBitRateEdit, "10", "16", "200", 16, 200},
      {"81 kbit/s", 100, 128, C::kBitRateEdit, "81", "81", "1012", 81, 1012},
      {"empty rate: 16", 100, 128, C::kBitRateEdit, "", "16", "200", 16, 200},
      {"1001 KB: 81, typed size kept", 100, 128, C::kSizeEdit, "1001", "81", "1001", 81, 1001},
      {"50 KB: 200 and 16", 100, 128, C::kSizeEdit, "50", "16", "200", 16, 200},
      {"9000 KB: 5600 and 448", 100, 128, C::kSizeEdit, "9000", "448", "5600", 448, 5600},
      {"1012 KB: the size truncates 1011.99...", 100, 128, C::kSizeEdit, "1012", "81", "1012", 81, 1011},
      {"50 KB over 33.3 s", 33.3, 128, C::kSizeEdit, "50", "16", "66", 16, 66},
      {"81 kbit/s over 33.3 s", 33.3, 128, C::kBitRateEdit, "81", "81", "337", 81, 337},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lambda runs inside DoModal below, so the driver has to be in place first. A failed
    // ASSERT leaves only the lambda; the dialog then closes without Apply and the IDOK check fails
    // too.
    Driver driver({}, [&](ui::Dialog&) {
      if (c.typed) {
        ASSERT_TRUE(au::Type(Ctl(c.edit), c.typed));
      }
      // As a press on "&Apply" does, the focus leaves the edit before the click.
      ASSERT_TRUE(au::Focus(Ctl(C::kApplyButton)));
      EXPECT_EQ(Ctl(C::kBitRateEdit)->Text(), c.rateShown);
      EXPECT_EQ(Ctl(C::kSizeEdit)->Text(), c.sizeShown);
      au::Click(Ctl(C::kApplyButton));
    });
    CBitrateCalculatorDlg dlg;
    dlg.totalTime = c.total;
    dlg.bitRate = c.startRate;
    dlg.size = 12345;  // replaced by the opening
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(dlg.applied, 1);
    EXPECT_EQ(dlg.bitRate, c.bitRate);
    EXPECT_EQ(dlg.size, c.size);
  }
}

// Enter returns IDOK just as Apply does, so a caller has to look at `applied`, not at the result,
// to know whether to take the values over.
TEST(Calculator, ClosingWithoutApply) {
  struct Case {
    const char* name;
    Act close;
    int result;
  } cases[] = {
      {"Enter", [](ui::Dialog& d) { au::PressEnter(d); }, ui::IDOK},
      {"Close", [](ui::Dialog&) { au::Click(Ctl(ui::IDCANCEL)); }, ui::IDCANCEL},
      {"Esc", [](ui::Dialog& d) { au::PressEscape(d); }, ui::IDCANCEL},
      {"left open", [](ui::Dialog&) {}, ui::IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Driver driver({}, [&](ui::Dialog& d) {
      EXPECT_EQ(d.Root()->Text(), "  Bit-rate / Size Calculator");
      EXPECT_FALSE(Ctl(C::kTimeEdit)->IsEnabled());
      EXPECT_FALSE(au::Type(Ctl(C::kTimeEdit), "1"));
      // Leaves an edit pending, so each way of closing is tried with a changed value that was not
      // applied.
      au::Type(Ctl(C::kBitRateEdit), "200");
      c.close(d);
    });
    CBitrateCalculatorDlg dlg;
    dlg.totalTime = 100;
    dlg.bitRate = 64;
    dlg.applied = 1;  // the opening clears it
    EXPECT_EQ(dlg.DoModal(), c.result);
    EXPECT_EQ(dlg.applied, 0);
  }
}

TEST(Calculator, ZeroTotalTime) {
  // Not reachable from the settings dialog; a typed size is clamped and shown as 0.
  Driver driver({}, [](ui::Dialog& d) {
    // A positive size and a zero size both have to settle at the top rate, 448, since no duration
    // is there to divide by.
    for (const char* typed : {"500", "0"}) {
      au::Type(Ctl(C::kSizeEdit), typed);
      au::PressTab(d);
      EXPECT_EQ(Ctl(C::kSizeEdit)->Text(), "0");
      EXPECT_EQ(Ctl(C::kBitRateEdit)->Text(), "448");
    }
    au::Click(Ctl(C::kApplyButton));
  });
  // totalTime is left at its initial value; the size stays 0 because 448 x 0 / 8 is 0.
  CBitrateCalculatorDlg dlg;
  dlg.bitRate = 128;
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.size, 0);
}

}  // namespace
