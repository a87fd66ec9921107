// The settings dialog, headless, driven through automation as a user would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/derive_settings.h"
#include "settings/encoder_settings_dialog.h"
#include "settings/settings_choices.h"
#include "tests/settings/dialog_driver.h"
#include "tests/settings/keyboard_drive.h"

namespace {

using quarn::CEncoderSettingsDlg;
using quarn::EncoderSettings;
using namespace settings_test;
namespace au = ui::automation;
using D = CEncoderSettingsDlg;

// The templates are this test's own resources, under the plug-in's module name.
class SettingsDialog : public ::testing::Test {};

// Source leaves the duration at 0 here, so no size can be worked out: the size edit shows 0, and
// the fit-to-size radio, the size edit and the calculator button are disabled. Tests that need
// those controls pass a duration.
TEST_F(SettingsDialog, FreshDefaultsView) {
  FakeEncoder defaults = Source(44100, 2);
  const EncoderSettings before = defaults.settings;
  Outcome out = RunSettings({&defaults}, [](ui::Dialog& d) {
    EXPECT_EQ(d.Root()->Text(), "MPEG-4 Advanced Audio Coding");
    EXPECT_TRUE(Ctl(D::kVariableRadio)->IsChecked());
    EXPECT_FALSE(Ctl(D::kConstantRadio)->IsChecked());
    EXPECT_FALSE(Ctl(D::kFitToSizeRadio)->IsChecked());
    EXPECT_EQ(SelectedText(D::kQualityList), "Streaming :: Medium");
    EXPECT_TRUE(Ctl(D::kQualityList)->IsEnabled());
    EXPECT_EQ(SelectedText(D::kProfileList), "HE (High Efficiency) AAC");
    EXPECT_EQ(SelectedText(D::kEncoderQualityList), "High");
    EXPECT_EQ(SelectedText(D::kBitRateList), "64");
    EXPECT_EQ(Ctl(D::kBitRateList)->ItemCount(), 20);
    EXPECT_EQ(Ctl(D::kBitRateList)->ItemText(18), "388");
    EXPECT_FALSE(Ctl(D::kBitRateList)->IsEnabled());
    EXPECT_FALSE(Ctl(D::kFitToSizeRadio)->IsEnabled());
    EXPECT_FALSE(Ctl(D::kCalculatorButton)->IsEnabled());
    EXPECT_FALSE(Ctl(D::kSizeEdit)->IsEnabled());
    EXPECT_EQ(Ctl(D::kSizeEdit)->Text(), "0");
    EXPECT_TRUE(Ctl(D::kPnsBox)->IsVisible());
    EXPECT_FALSE(Ctl(D::kPnsBox)->IsChecked());
    EXPECT_TRUE(Ctl(D::kDownmixBox)->IsEnabled());
    EXPECT_FALSE(Ctl(D::kDownmixBox)->IsChecked());
    EXPECT_EQ(Ctl(D::kPresetList)->ItemCount(), 17);
    EXPECT_EQ(SelectedText(D::kPresetList), ":: You may choose a quality preset ::");
    au::PressEscape(d);
  });
  // Esc must leave the record byte for byte as it was, even though the dialog holds pointers
  // straight into it.
  EXPECT_EQ(out.result, ui::IDCANCEL);
  EXPECT_TRUE(Same(defaults.settings, before));
}

// What OK writes, for one source and the user's choices.
TEST_F(SettingsDialog, WritingBackAtOk) {
  // Each helper returns an Act that captures its arguments by value, because it runs later, inside
  // the modal loop. The numbers are list rows, not stored values.
  auto preset = [](int row) { return [row](ui::Dialog&) { au::Select(Ctl(D::kPresetList), row); }; };
  // The radio is clicked first because the defaults open in variable mode with the bit-rate list
  // disabled. Entry 0 is 16 kbit/s, 6 is 48, 8 is 64 and 14 is 192. Profile row 0 is LC, stored as
  // 4, and row 1 is HE, stored as 5.
  auto constant = [](int entry, int profile) {
    return [=](ui::Dialog&) {
      au::Click(Ctl(D::kConstantRadio));
      au::Select(Ctl(D::kBitRateList), entry);
      au::Select(Ctl(D::kProfileList), profile);
    };
  };
  // The stored vbrMode is the quality entry plus 3: entries 0, 1 and 2 are expected as 3, 4 and 5.
  auto variable = [](int entry, int profile) {
    return [=](ui::Dialog&) {
      au::Click(Ctl(D::kVariableRadio));
      au::Select(Ctl(D::kQualityList), entry);
      au::Select(Ctl(D::kProfileList), profile);
    };
  };
  // maxSampleRate and bandwidth are non-zero only for constant LC rows whose rate and channels
  // have limits; HE, variable mode and 16 kbit/s on 6 channels store 0 in both. HE at 192 kbit/s
  // stereo is not eligible, so the profile falls back to 4. The variable rows expect bitRate 64
  // because the bit-rate list's opening selection is still written. Rows that leave out usePns
  // expect 0.
  struct Case {
    const char* name;
    uint32_t rate, channels;
    Act act;
    // Expected fields.
    int32_t vbrMode, bitRate, aacProfile, maxSampleRate, bandwidth, sampleRate, usePns = 0;
  } cases[] = {
      {"preset 6, stereo 44100", 44100, 2, preset(6), 0, 128, 4, 44100, 15750, 44100},
      {"preset 1 (32 HE), stereo 44100", 44100, 2, preset(1), 0, 32, 5, 0, 0, 44100},
      {"preset 1 (32 HE), stereo 22050: raised to 32000", 22050, 2, preset(1), 0, 32, 5, 0, 0, 32000},
      {"preset 8 (Tape HE), stereo 44100", 44100, 2, preset(8), 3, 64, 5, 0, 0, 44100},
      {"constant 192 with HE, stereo: not eligible", 44100, 2, constant(14, 1), 0, 192, 4, 44100, 18250,
       44100},
      {"constant 48 with HE on 6 channels: 44100", 22050, 6, constant(6, 1), 0, 48, 5, 0, 0, 44100},
      {"Tape, LC, 44100", 44100, 2, variable(0, 0), 3, 64, 4, 0, 0, 24000},
      {"Radio, LC, 44100", 44100, 2, variable(1, 0), 4, 64, 4, 0, 0, 32000},
      {"Internet, LC, 44100", 44100, 2, variable(2, 0), 5, 64, 4, 0, 0, 44100},
      {"constant 16, LC, 6 channels: no limits row", 44100, 6, constant(0, 0), 0, 16, 4, 0, 0, 0},
      {"constant 64, LC, mono 48000", 48000, 1, constant(8, 0), 0, 64, 4, 44100, 15500, 44100},
      {"PNS at constant 64, LC, stereo", 44100, 2,
       [constant](ui::Dialog& d) {
         // LC matters here: a record stored as HE loses usePns, as HeAtOkDropsPns shows.
         constant(8, 0)(d);
         au::Click(Ctl(D::kPnsBox));
       },
       0, 64, 4, 32000, 14375, 32000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEncoder e = Source(c.rate, c.channels, 60);
    // Source sets 16 bits, so a different value is planted to prove that OK writes 16 into the
    // caller's format, which the dialog reaches through the view's pointer.
    e.format.bitsPerSample = 8;
    Outcome out = RunSettings({&e}, [&](ui::Dialog& d) {
      c.act(d);
      au::Click(Ctl(ui::IDOK));
    });
    // The field checks mean something only if OK closed the dialog. A failed ASSERT leaves the
    // whole test, so later cases do not run.
    ASSERT_EQ(out.result, ui::IDOK);
    const EncoderSettings& s = e.settings;
    EXPECT_EQ(s.vbrMode, c.vbrMode);
    EXPECT_EQ(s.bitRate, c.bitRate);
    EXPECT_EQ(s.aacProfile, c.aacProfile);
    EXPECT_EQ(s.maxSampleRate, c.maxSampleRate);
    EXPECT_EQ(s.bandwidth, c.bandwidth);
    EXPECT_EQ(s.sampleRate, c.sampleRate);
    EXPECT_EQ(s.usePns, c.usePns);
    // The same in every case: fixed fields and untouched boxes.
    EXPECT_EQ(s.reserved1, 1);
    // codecQuality is the row of the encoder quality list; row 1 is the "High" that the defaults
    // select.
    EXPECT_EQ(s.codecQuality, 1);
    EXPECT_EQ(s.optimize, 0);
    EXPECT_EQ(s.codecQualityAux, 0);
    EXPECT_EQ(s.fitToSize, 0);
    EXPECT_EQ(s.downmix, 0);
    EXPECT_EQ(s.hintForStreaming + s.muxIntoVideo + s.exportAac, 0);
    EXPECT_EQ(e.format.bitsPerSample, 16u);
    EXPECT_EQ(e.format.sampleRate, c.rate);  // the source format itself is not changed
  }
}

// Opening on one record and pressing OK writes what the rules derive from the choices that
// record shows: the dialog and a command line feeding the same choices agree.
TEST_F(SettingsDialog, OkAgreesWithTheRulesAlone) {
  // Takes a plain function pointer, so the lambdas passed in cannot capture; each one changes only
  // the fields it names on top of the defaults.
  auto with = [](void (*change)(EncoderSettings&)) {
    EncoderSettings r;
    r.ResetToDefaults();
    change(r);
    return r;
  };
  // The nine records cover constant, variable and fit-to-size modes, with some values no list
  // entry shows, such as vbrMode 11. Against the three sources below they make 27 runs.
  const EncoderSettings records[] = {
      with([](EncoderSettings&) {}),
      with([](EncoderSettings& r) { r.vbrMode = 0, r.bitRate = 32; }),
      with([](EncoderSettings& r) {
        r.vbrMode = 0, r.bitRate = 64, r.aacProfile = quarn::kProfileLc, r.usePns = 1;
      }),
      with([](EncoderSettings& r) { r.vbrMode = 0, r.bitRate = 100, r.codecQuality = 0; }),
      with([](EncoderSettings& r) {
        // Downmix is set for every source, including the mono one, where it has nothing to act on.
        r.vbrMode = 3, r.aacProfile = quarn::kProfileLc, r.downmix = 1, r.exportAac = 1;
      }),
      with([](EncoderSettings& r) {
        r.vbrMode = 8, r.hintForStreaming = 1, r.muxIntoVideo = 1, r.usePns = 1;
      }),
      with([](EncoderSettings& r) { r.vbrMode = 11, r.codecQuality = 2; }),
      with([](EncoderSettings& r) { r.vbrMode = 0, r.fitToSize = 1, r.bitRate = 96; }),
      with([](EncoderSettings& r) {
        r.vbrMode = 0, r.fitToSize = 1, r.bitRate = 40, r.aacProfile = quarn::kProfileHe;
      }),
  };
  // The last source has no duration, so the fit-to-size records are also opened where no size can
  // be computed.
  struct Facts {
    uint32_t rate, channels;
    float seconds;
  } sources[] = {{44100, 2, 100}, {22050, 1, 30}, {48000, 6, 0}};
  for (const Facts& src : sources) {
    for (const EncoderSettings& r : records) {
      SCOPED_TRACE(testing::Message() << src.channels << " channels at " << src.rate << ", vbrMode "
                                      << r.vbrMode << ", " << r.bitRate << " kbit/s, fit " << r.fitToSize);
      FakeEncoder e = Source(src.rate, src.channels, src.seconds);
      e.settings = r;
      Outcome out = RunSettings({&e}, [](ui::Dialog&) {
        // List rows map to stored values by position, so a list with a different number of entries
        // than the shared constants would shift what OK writes.
        EXPECT_EQ(Ctl(D::kQualityList)->ItemCount(), quarn::kQualityEntries);
        EXPECT_EQ(Ctl(D::kEncoderQualityList)->ItemCount(), quarn::kEncoderQualityEntries);
        au::Click(Ctl(ui::IDOK));
      });
      ASSERT_EQ(out.result, ui::IDOK);
      // The rules are fed from r, not from e.settings, which OK has already overwritten. The
      // duration is needed because the size shown at opening is bit rate times seconds divided by
      // 8.
      const EncoderSettings derived = quarn::DeriveSettings(quarn::ChoicesFromSettings(r, src.seconds),
                                                            {src.channels, src.rate, src.seconds});
      // Same compares the whole record with memcmp, so a difference in any field fails. The three
      // checks after it add nothing to the coverage but print readable values for the likeliest
      // differences.
      EXPECT_TRUE(Same(e.settings, derived));
      EXPECT_EQ(e.settings.bitRate, derived.bitRate);
      EXPECT_EQ(e.settings.sampleRate, derived.sampleRate);
      EXPECT_EQ(e.settings.aacProfile, derived.aacProfile);
    }
  }
}

// The downmix box is enabled as soon as one source has more than one channel, yet the choice is
// applied source by source: the mono record keeps 0 while the stereo one gets 1. The other output
// boxes apply to all records alike.
TEST_F(SettingsDialog, OutputBoxesAndDownmixPerSource) {
  FakeEncoder mono = Source(44100, 1), stereo = Source(44100, 2);
  Outcome out = RunSettings({&mono, &stereo}, [](ui::Dialog&) {
    EXPECT_TRUE(Ctl(D::kDownmixBox)->IsEnabled());
    // A click toggles, and default records open with these boxes clear, so one click ticks each.
    for (int id : {D::kDownmixBox, D::kHintBox, D::kMixBox, D::kExportAacBox}) au::Click(Ctl(id));
    au::Click(Ctl(ui::IDOK));
  });
  ASSERT_EQ(out.result, ui::IDOK);
  EXPECT_EQ(mono.settings.downmix, 0);
  EXPECT_EQ(stereo.settings.downmix, 1);
  for (const FakeEncoder* e : {&mono, &stereo}) {
    EXPECT_EQ(e->settings.hintForStreaming, 1);
    EXPECT_EQ(e->settings.muxIntoVideo, 1);
    EXPECT_EQ(e->settings.exportAac, 1);
  }
  // Mono alone: nothing to downmix.
  RunSettings({&mono}, [](ui::Dialog& d) {
    EXPECT_FALSE(Ctl(D::kDownmixBox)->IsEnabled());
    au::PressEscape(d);
  });
}

// One set of controls stands for several records. At opening the lists take the last record's
// values, and OK writes the same choices to every record, so a's 64 is replaced by 160.
TEST_F(SettingsDialog, RecordsThatDisagree) {
  FakeEncoder a = Source(44100, 2), b = Source(44100, 2);
  a.settings.vbrMode = b.settings.vbrMode = 0;
  a.settings.bitRate = 64;
  b.settings.bitRate = 160;
  Outcome out = RunSettings({&a, &b}, [](ui::Dialog&) {
    EXPECT_EQ(SelectedText(D::kBitRateList), "160");  // the last record's
    EXPECT_TRUE(Ctl(D::kConstantRadio)->IsChecked());
    au::Click(Ctl(ui::IDOK));
  });
  ASSERT_EQ(out.result, ui::IDOK);
  EXPECT_EQ(a.settings.bitRate, 160);
  EXPECT_EQ(b.settings.bitRate, 160);

  // A box that one record ticks stays ticked; a bit rate outside the list selects nothing and
  // OK then stores 128.
  a.settings.hintForStreaming = 1;
  b.settings.hintForStreaming = 0;
  a.settings.bitRate = b.settings.bitRate = 1000;
  out = RunSettings({&b, &a}, [](ui::Dialog&) {
    EXPECT_TRUE(Ctl(D::kHintBox)->IsChecked());
    EXPECT_EQ(Ctl(D::kBitRateList)->CurSel(), ui::kNoItem);
    au::Click(Ctl(ui::IDOK));
  });
  ASSERT_EQ(out.result, ui::IDOK);
  for (const FakeEncoder* e : {&a, &b}) {
    EXPECT_EQ(e->settings.hintForStreaming, 1);
    EXPECT_EQ(e->settings.bitRate, 128);
  }
}

// Stored values that no list entry shows: the list shows no selection, OK stores the values
// of an empty selection, and with no bit rate selected the calculator starts from 16.
TEST_F(SettingsDialog, RecordValuesWithoutEntries) {
  // An empty selection is stored as vbrMode 2 (entry -1 plus 3), codecQuality -1 or bit rate 128.
  // The last case shows two different fallbacks: the size edit uses 128 kbit/s, so 128 x 100 / 8 =
  // 1600, while the calculator starts from 16.
  struct Case {
    const char* name;
    int32_t bitRate, vbrMode, codecQuality;
    bool variable;     // shown
    const char* size;  // the size edit at the opening
    const char* calculatorRate;
    int32_t okBitRate, okVbrMode, okCodecQuality, okSampleRate;
  } cases[] = {
      {"vbrMode 11, codecQuality 2", 64, 11, 2, true, "800", "64", 64, 2, -1, 32000},
      {"vbrMode 1, codecQuality -1", 64, 1, -1, true, "800", "64", 64, 2, -1, 32000},
      {"constant 1000 kbit/s", 1000, 0, 1, false, "1600", "16", 128, 0, 1, 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEncoder e = Source(44100, 2, 100);
    e.settings.bitRate = c.bitRate;
    e.settings.vbrMode = c.vbrMode;
    e.settings.codecQuality = c.codecQuality;
    // The defaults are HE, whose sample rates follow other rules: at 44100 stereo, vbrMode 3 gives
    // 44100 with HE but 24000 with LC.
    e.settings.aacProfile = quarn::kProfileLc;
    std::string calculatorRate;
    Outcome out = RunSettings(
        {&e},
        [&](ui::Dialog&) {
          EXPECT_EQ(Ctl(D::kVariableRadio)->IsChecked(), c.variable);
          EXPECT_EQ(Ctl(D::kConstantRadio)->IsChecked(), !c.variable);
          // The list of the mode shown has nothing selected.
          EXPECT_EQ(Ctl(c.variable ? D::kQualityList : D::kBitRateList)->CurSel(), ui::kNoItem);
          EXPECT_EQ(Ctl(D::kEncoderQualityList)->CurSel(), c.codecQuality == 1 ? 1 : ui::kNoItem);
          EXPECT_EQ(Ctl(D::kSizeEdit)->Text(), c.size);
          // The calculator is modal, so its Act runs inside this click and OK is pressed only
          // after it has closed. It is left with Esc, so it applies nothing and OK sees the
          // dialog's own state.
          au::Click(Ctl(D::kCalculatorButton));
          au::Click(Ctl(ui::IDOK));
        },
        [&](ui::Dialog& d) {
          // In the calculator 5037 is the bit-rate edit, 5027 the size edit, 5038 the duration and
          // 5039 the Apply button.
          calculatorRate = Ctl(5037)->Text();
          au::PressEscape(d);
        });
    ASSERT_EQ(out.result, ui::IDOK);
    EXPECT_EQ(calculatorRate, c.calculatorRate);
    EXPECT_EQ(e.settings.bitRate, c.okBitRate);
    EXPECT_EQ(e.settings.vbrMode, c.okVbrMode);
    EXPECT_EQ(e.settings.codecQuality, c.okCodecQuality);
    EXPECT_EQ(e.settings.sampleRate, c.okSampleRate);
  }
}

// In constant mode the box shows up to 96 kbit/s; in variable mode quality entry 3 shows it and
// entry 4 hides it. Hiding also clears the tick. Choosing from a list or a preset ticks it again
// from the record's usePns, which stays 1 throughout because nothing is written before OK. The
// radio buttons only show or hide it.
TEST_F(SettingsDialog, PnsBoxFollowsBitRateAndQuality) {
  FakeEncoder e = Source(44100, 2);
  e.settings.vbrMode = 0;
  e.settings.usePns = 1;
  e.settings.aacProfile = quarn::kProfileLc;
  RunSettings({&e}, [](ui::Dialog& d) {
    ui::Window* pns = Ctl(D::kPnsBox);
    EXPECT_TRUE(pns->IsVisible());
    EXPECT_TRUE(pns->IsChecked());
    au::Select(Ctl(D::kBitRateList), 12);  // 128: above 96
    EXPECT_FALSE(pns->IsVisible());
    EXPECT_FALSE(pns->IsChecked());
    au::Select(Ctl(D::kBitRateList), 10);  // 96: shown and ticked again from the record
    EXPECT_TRUE(pns->IsVisible());
    EXPECT_TRUE(pns->IsChecked());
    // Unticks the box, so that the tick seen at quality entry 3 below can only have come from the
    // record.
    au::Click(pns);
    au::Click(Ctl(D::kVariableRadio));  // quality entry 4 from the opening: hidden
    EXPECT_FALSE(pns->IsVisible());
    au::Select(Ctl(D::kQualityList), 3);
    EXPECT_TRUE(pns->IsVisible());
    EXPECT_TRUE(pns->IsChecked());
    au::Click(Ctl(D::kConstantRadio));  // radio buttons apply the rule without re-tick
    EXPECT_TRUE(pns->IsVisible());
    // Unticked once more: the switch to variable mode keeps entry 3 and the box visible, and must
    // not bring the tick back.
    au::Click(pns);
    au::Click(Ctl(D::kVariableRadio));
    EXPECT_TRUE(pns->IsVisible());
    EXPECT_FALSE(pns->IsChecked());
    au::Select(Ctl(D::kPresetList), 8);  // a variable preset: the bit-rate rule, with re-tick
    EXPECT_TRUE(pns->IsChecked());
    au::Select(Ctl(D::kPresetList), 7);  // 192
    EXPECT_FALSE(pns->IsVisible());
    au::PressEscape(d);
  });
}

// The box can be ticked while HE is selected, since 32 kbit/s is within its range. The conflict is
// settled only at OK, where HE wins and usePns is stored as 0.
TEST_F(SettingsDialog, HeAtOkDropsPns) {
  FakeEncoder e = Source(44100, 1);
  e.settings.vbrMode = 0;
  e.settings.bitRate = 32;
  Outcome out = RunSettings({&e}, [](ui::Dialog&) {
    au::Click(Ctl(D::kPnsBox));
    au::Click(Ctl(ui::IDOK));
  });
  ASSERT_EQ(out.result, ui::IDOK);
  EXPECT_EQ(e.settings.aacProfile, 5);
  EXPECT_EQ(e.settings.usePns, 0);
  EXPECT_EQ(e.settings.sampleRate, 44100);
}

// The rate is the size divided by the seconds, rounded up, times 8: 1000 over 100 s gives 10 x 8 =
// 80. Rates run from 16 to 448 kbit/s, so the valid sizes are 16 x 100 / 8 = 200 to 448 x 100 / 8
// = 5600. Anything outside, including an empty edit, is warned about and replaced by the nearer
// limit.
TEST_F(SettingsDialog, SizeCheckAndFitToSize) {
  struct Case {
    const char* typed;
    const char* shown;  // the edit after losing the focus
    bool warned;
    int32_t bitRate;  // at OK
  } cases[] = {
      {"1000", "1000", false, 80},
      {"100", "200", true, 16},
      {"9000", "5600", true, 448},
      {"", "200", true, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    FakeEncoder e = Source(44100, 2, 100);
    Outcome out = RunSettings({&e}, [&](ui::Dialog& d) {
      EXPECT_EQ(Ctl(D::kSizeEdit)->Text(), "800");  // 64 kbit/s over 100 s
      ASSERT_TRUE(au::Click(Ctl(D::kFitToSizeRadio)));
      EXPECT_FALSE(Ctl(D::kBitRateList)->IsEnabled());
      EXPECT_FALSE(Ctl(D::kQualityList)->IsEnabled());
      ASSERT_TRUE(au::Type(Ctl(D::kSizeEdit), c.typed));
      // Tab takes the focus from the edit, which triggers the check. The Driver answers the
      // warning, so the corrected text is already in place when the next line reads it.
      au::PressTab(d);
      EXPECT_EQ(Ctl(D::kSizeEdit)->Text(), c.shown);
      au::Click(Ctl(ui::IDOK));
    });
    ASSERT_EQ(out.result, ui::IDOK);
    ASSERT_EQ(out.boxes.size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_EQ(out.boxes[0].caption, "Warning!");
      EXPECT_EQ(out.boxes[0].text,
                "Bit rate you are requesting can't be achieved with this version of the AAC encoder!\n"
                "Valid file size varies from: ~ 200 to  ~ 5600");
      EXPECT_EQ(out.boxes[0].type, ui::MB_OK | ui::MB_ICONEXCLAMATION);
    }
    EXPECT_EQ(e.settings.bitRate, c.bitRate);
    // Fit-to-size is stored as constant mode plus a flag, even though this record opened in
    // variable mode.
    EXPECT_EQ(e.settings.fitToSize, 1);
    EXPECT_EQ(e.settings.vbrMode, 0);
  }
}

// Enter in the size edit: the size is checked before OK uses it, as losing the focus would.
TEST_F(SettingsDialog, EnterInTheSizeEditChecksTheSize) {
  // 100000 is cut to 5600 and gives 448, 1 is raised to 200 and gives 16, and 3000 is in range: 30
  // x 8 = 240. The warning comes exactly once, and the dialog still closes with OK after it.
  struct Case {
    const char* typed;
    size_t warnings;
    int32_t bitRate;
  } cases[] = {{"100000", 1, 448}, {"1", 1, 16}, {"3000", 0, 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    FakeEncoder e = Source(44100, 2, 100);
    Outcome out = RunSettings({&e}, [&](ui::Dialog& d) {
      au::Click(Ctl(D::kFitToSizeRadio));
      au::Type(Ctl(D::kSizeEdit), c.typed);
      au::PressEnter(d);
    });
    ASSERT_EQ(out.result, ui::IDOK);
    EXPECT_EQ(out.boxes.size(), c.warnings);
    EXPECT_EQ(e.settings.bitRate, c.bitRate);
    EXPECT_EQ(e.settings.fitToSize, 1);
  }
}

// The size covers all sources together: 30 s and 70 s make the 100 s used below.
TEST_F(SettingsDialog, ReopeningInFitToSize) {
  FakeEncoder a = Source(44100, 2, 30), b = Source(44100, 2, 70);
  // vbrMode keeps its default, which alone would open in variable mode; the fitToSize flag takes
  // precedence when the radio is chosen.
  for (FakeEncoder* e : {&a, &b}) e->settings.fitToSize = 1;
  a.settings.bitRate = 64;
  b.settings.bitRate = 96;
  RunSettings({&a, &b}, [](ui::Dialog& d) {
    EXPECT_TRUE(Ctl(D::kFitToSizeRadio)->IsChecked());
    EXPECT_FALSE(Ctl(D::kVariableRadio)->IsChecked());
    EXPECT_TRUE(Ctl(D::kSizeEdit)->IsEnabled());
    EXPECT_EQ(Ctl(D::kSizeEdit)->Text(), "1200");  // the last record's 96 kbit/s over 100 s
    au::PressEscape(d);
  });
}

// The calculator works on the total of 40 s and 60 s, shown as 00:01:40. A size of 1001 needs 1001
// x 8 / 100 = 80.08 kbit/s, rounded up to 81.
TEST_F(SettingsDialog, CalculatorApplyWritesAtOnce) {
  FakeEncoder a = Source(44100, 2, 40), b = Source(44100, 1, 60);
  const EncoderSettings before = a.settings;
  int32_t duringRun = 0;
  Outcome out = RunSettings(
      {&a, &b},
      [&](ui::Dialog& d) {
        ASSERT_TRUE(au::Click(Ctl(D::kCalculatorButton)));
        // Read while the settings dialog is still open, to show that Apply writes straight to the
        // records without waiting for OK.
        duringRun = a.settings.bitRate;
        EXPECT_EQ(b.settings.fitToSize, 1);
        EXPECT_TRUE(Ctl(D::kFitToSizeRadio)->IsChecked());
        EXPECT_FALSE(Ctl(D::kVariableRadio)->IsChecked());
        EXPECT_FALSE(Ctl(D::kBitRateList)->IsEnabled());
        EXPECT_TRUE(Ctl(D::kSizeEdit)->IsEnabled());
        // The typed size is carried over as it stands; working it out again from 81 kbit/s would
        // give about 1012.
        EXPECT_EQ(Ctl(D::kSizeEdit)->Text(), "1001");
        au::PressEscape(d);
      },
      [](ui::Dialog&) {
        EXPECT_EQ(Ctl(5038)->Text(), "00:01:40");
        EXPECT_EQ(Ctl(5037)->Text(), "64");  // the selected bit rate
        EXPECT_EQ(Ctl(5027)->Text(), "800");
        au::Type(Ctl(5027), "1001");
        au::Click(Ctl(5039));
      });
  EXPECT_EQ(out.result, ui::IDCANCEL);
  EXPECT_EQ(out.calculatorRuns, 1);
  EXPECT_EQ(duringRun, 81);
  // Cancel keeps what Apply wrote, and only that.
  for (const FakeEncoder* e : {&a, &b}) {
    EXPECT_EQ(e->settings.bitRate, 81);
    EXPECT_EQ(e->settings.fitToSize, 1);
  }
  // Starting from the saved copy makes the comparison cover every other field: vbrMode, for one,
  // is unchanged although the dialog now shows fit-to-size.
  EncoderSettings expected = before;
  expected.bitRate = 81;
  expected.fitToSize = 1;
  EXPECT_TRUE(Same(a.settings, expected));
}

// Only the Apply button applies. Enter closes the calculator too, but the 200 typed before it is
// dropped, and the settings dialog stays in variable mode with its size of 800.
TEST_F(SettingsDialog, CalculatorClosedWithoutApplying) {
  struct Case {
    const char* name;
    Act close;
  } cases[] = {
      {"Enter after typing",
       [](ui::Dialog& d) {
         au::Type(Ctl(5037), "200");
         au::PressEnter(d);
       }},
      {"Close button",
       [](ui::Dialog&) {
         au::Type(Ctl(5037), "200");
         au::Click(Ctl(ui::IDCANCEL));
       }},
      {"Esc", [](ui::Dialog& d) { au::PressEscape(d); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEncoder e = Source(44100, 2, 100);
    const EncoderSettings before = e.settings;
    Outcome out = RunSettings(
        {&e},
        [](ui::Dialog& d) {
          au::Click(Ctl(D::kCalculatorButton));
          EXPECT_TRUE(Ctl(D::kVariableRadio)->IsChecked());
          EXPECT_EQ(Ctl(D::kSizeEdit)->Text(), "800");
          au::PressEscape(d);
        },
        c.close);
    EXPECT_EQ(out.calculatorRuns, 1);
    EXPECT_TRUE(Same(e.settings, before));
  }
}

// The same 1001 over 100 s gives 88 here but 81 through the calculator's Apply: the settings
// dialog rounds up before multiplying by 8, the calculator after.
TEST_F(SettingsDialog, CalculatorStartsFromFitToSize) {
  FakeEncoder e = Source(44100, 2, 100);
  RunSettings(
      {&e},
      [](ui::Dialog& d) {
        au::Click(Ctl(D::kFitToSizeRadio));
        au::Type(Ctl(D::kSizeEdit), "1001");
        au::Click(Ctl(D::kCalculatorButton));
        au::PressEscape(d);
      },
      [](ui::Dialog& d) {
        // ceil(10.01) x 8 = 88 kbit/s, and the size the opening derives from it.
        EXPECT_EQ(Ctl(5037)->Text(), "88");
        // 88 x 100 / 8 = 1100: the calculator recomputes the size from the rate instead of taking
        // over the 1001 typed in the settings dialog.
        EXPECT_EQ(Ctl(5027)->Text(), "1100");
        au::PressEscape(d);
      });
}

TEST_F(SettingsDialog, EmptyListAndNoUser) {
  FakeEncoder e = Source(44100, 2);
  const EncoderSettings before = e.settings;
  // Nobody to show it to: not OK, and nothing written.
  ui::ForceBackend(ui::BackendKind::Headless);
  // No automation client is installed at this point, so nothing can act on the headless dialog,
  // and DoModal has to return by itself with something other than OK.
  CEncoderSettingsDlg alone({e.View()});
  EXPECT_NE(alone.DoModal(), ui::IDOK);
  EXPECT_TRUE(Same(e.settings, before));
  // With no encoders the result is Cancel even though the Act would end the dialog with OK.
  Outcome out = RunSettings({}, [](ui::Dialog& d) { d.EndDialog(ui::IDOK); });
  EXPECT_EQ(out.result, ui::IDCANCEL);
}

// The same keyboard routine also runs in the FLTK and Win32 tests, so the backend is forced here
// rather than left to whichever was used last.
TEST(SettingsKeyboard, ByKeysAloneHeadless) {
  ui::ForceBackend(ui::BackendKind::Headless);
  settings_test::DriveByKeysAlone();
}

}  // namespace
