// The settings rules without a dialog: the record derived from the choices, choices from a
// record and a preset row, and the size check.
#include "settings/derive_settings.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>

#include "settings/settings_choices.h"

namespace {

using namespace quarn;

// `bitRate` is the rate itself, not a list index, so values outside the list such as -1 and 1000
// can be passed to exercise the fall-back. The encoder quality is set to 1 so that its copy into
// codecQuality is told apart from a zeroed field.
SettingsChoices Constant(int32_t bitRate, bool he) {
  SettingsChoices c;
  c.mode = SettingsMode::Constant;
  c.bitRate = bitRate;
  c.highEfficiency = he;
  c.encoderQualityEntry = 1;
  return c;
}

// The derived vbrMode is the quality entry plus 3: entry 0 gives 3, entry 4 gives 7, and -1, for
// no selection, gives 2.
SettingsChoices Variable(int qualityEntry, bool he) {
  SettingsChoices c;
  c.mode = SettingsMode::Variable;
  c.qualityEntry = qualityEntry;
  c.highEfficiency = he;
  c.encoderQualityEntry = 1;
  return c;
}

// Lays the row over freshly constructed choices, so whatever the preset does not set keeps its
// initial value.
SettingsChoices Preset(int row) {
  SettingsChoices c;
  ApplyPreset(kPresets[row], c);
  return c;
}

// Works on its own copy and returns it, which lets a table row alter one choice inline. The
// parameter is a plain function pointer, so the lambdas passed in cannot capture anything.
SettingsChoices With(SettingsChoices c, void (*change)(SettingsChoices&)) {
  change(c);
  return c;
}

// HE is granted by rate per channel: at constant rate 48 mono passes and 64 mono does not, while
// 48 over 6 channels passes and 192 stereo, 96 each, falls back to LC. Downmixing counts as one
// channel. For stereo HE the sample rate is brought into 32000..48000. The variable-rate entries
// only cap it: Tape lowers 44100 to 24000 but leaves 16000 alone.
TEST(DeriveSettings, DerivedFieldsPerSourceAndChoice) {
  struct Case {
    const char* name;
    SettingsChoices choices;
    uint32_t rate, channels;
    // Profile 4 is LC and 5 is HE. In these cases maxSampleRate and bandwidth are 0 under HE, at a
    // variable rate, and where the limits table has no row. The last two fields default to 0, so
    // only PNS and downmix rows need to spell them out.
    int32_t vbrMode, bitRate, aacProfile, maxSampleRate, bandwidth, sampleRate, usePns = 0, downmix = 0;
  } cases[] = {
      {"preset 6, stereo 44100", Preset(6), 44100, 2, 0, 128, 4, 44100, 15750, 44100},
      {"preset 1 (32 HE), stereo 44100", Preset(1), 44100, 2, 0, 32, 5, 0, 0, 44100},
      {"preset 1 (32 HE), stereo 22050: raised to 32000", Preset(1), 22050, 2, 0, 32, 5, 0, 0, 32000},
      {"preset 1 (32 HE), stereo 96000: lowered to 48000", Preset(1), 96000, 2, 0, 32, 5, 0, 0, 48000},
      {"constant 192 with HE, stereo: not eligible", Constant(192, true), 44100, 2, 0, 192, 4, 44100, 18250,
       44100},
      {"constant 48 with HE on 6 channels: 44100", Constant(48, true), 22050, 6, 0, 48, 5, 0, 0, 44100},
      {"constant 64 with HE, mono", Constant(64, true), 44100, 1, 0, 64, 4, 44100, 15500, 44100},
      {"constant 48 with HE, mono", Constant(48, true), 44100, 1, 0, 48, 5, 0, 0, 44100},
      {"Tape, LC, 44100", Variable(0, false), 44100, 2, 3, -1, 4, 0, 0, 24000},
      {"Radio, LC, 44100", Variable(1, false), 44100, 2, 4, -1, 4, 0, 0, 32000},
      {"Internet, LC, 44100", Variable(2, false), 44100, 2, 5, -1, 4, 0, 0, 44100},
      {"Tape, LC, 16000: not raised", Variable(0, false), 16000, 2, 3, -1, 4, 0, 0, 16000},
      {"Streaming with HE: eligible", Variable(3, true), 44100, 2, 6, -1, 5, 0, 0, 44100},
      {"Normal with HE: not eligible", Variable(4, true), 44100, 2, 7, -1, 4, 0, 0, 44100},
      {"no quality entry: vbrMode 2, capped at 32000", Variable(-1, false), 44100, 2, 2, -1, 4, 0, 0, 32000},
      {"constant 16, LC, 6 channels: no limits row", Constant(16, false), 44100, 6, 0, 16, 4, 0, 0, 0},
      {"constant 64, LC, mono 48000", Constant(64, false), 48000, 1, 0, 64, 4, 44100, 15500, 44100},
      {"PNS at constant 64, LC, stereo", With(Constant(64, false), [](SettingsChoices& c) { c.pns = true; }),
       44100, 2, 0, 64, 4, 32000, 14375, 32000, 1},
      {"PNS with HE: dropped", With(Constant(32, true), [](SettingsChoices& c) { c.pns = true; }), 44100, 1,
       0, 32, 5, 0, 0, 44100},
      {"downmix of stereo: the mono limits row, and HE at 48",
       With(Constant(48, true), [](SettingsChoices& c) { c.downmix = true; }), 44100, 2, 0, 48, 5, 0, 0,
       44100, 0, 1},
      {"downmix of stereo, LC 64: the mono row",
       With(Constant(64, false), [](SettingsChoices& c) { c.downmix = true; }), 44100, 2, 0, 64, 4, 44100,
       15500, 44100, 0, 1},
      {"downmix of mono: nothing to downmix",
       With(Constant(64, false), [](SettingsChoices& c) { c.downmix = true; }), 44100, 1, 0, 64, 4, 44100,
       15500, 44100, 0, 0},
      {"no bit rate selected: 128", Constant(-1, false), 44100, 2, 0, 128, 4, 44100, 15750, 44100},
      {"a bit rate above the list: 128", Constant(1000, false), 44100, 2, 0, 128, 4, 44100, 15750, 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The source takes channels before rate, the reverse of the table's order. The 60 seconds do
    // not affect the result, as none of these cases fits to a size.
    const EncoderSettings s = DeriveSettings(c.choices, {c.channels, c.rate, 60});
    EXPECT_EQ(s.vbrMode, c.vbrMode);
    // -1: a variable rate keeps the list's fall-back.
    EXPECT_EQ(s.bitRate, c.bitRate == -1 ? kFallbackBitRate : c.bitRate);
    EXPECT_EQ(s.aacProfile, c.aacProfile);
    EXPECT_EQ(s.maxSampleRate, c.maxSampleRate);
    EXPECT_EQ(s.bandwidth, c.bandwidth);
    EXPECT_EQ(s.sampleRate, c.sampleRate);
    EXPECT_EQ(s.usePns, c.usePns);
    EXPECT_EQ(s.downmix, c.downmix);
    EXPECT_EQ(s.reserved1, 1);
    EXPECT_EQ(s.codecQuality, c.choices.encoderQualityEntry);
    // With flags of 0 or 1 a sum is 0 only if each one is, so one line checks three fields. The
    // table leaves the output boxes unticked; the next test ticks them.
    EXPECT_EQ(s.optimize + s.codecQualityAux + s.fitToSize, 0);
    EXPECT_EQ(s.hintForStreaming + s.muxIntoVideo + s.exportAac, 0);
  }
}

TEST(DeriveSettings, OutputBoxesPassThrough) {
  SettingsChoices c = Constant(128, false);
  c.hint = c.mux = c.exportAac = true;
  const EncoderSettings s = DeriveSettings(c, {2, 44100, 0});
  EXPECT_EQ(s.hintForStreaming, 1);
  EXPECT_EQ(s.muxIntoVideo, 1);
  EXPECT_EQ(s.exportAac, 1);
}

// The size becomes a bit rate over the total duration, by the calculator's rule; the mode is
// constant-rate, and HE is judged on the derived rate.
TEST(DeriveSettings, FitToSize) {
  // Kilobytes per second are rounded up before the factor 8 is applied, so the rate is a multiple
  // of 8: 3000 / 100 = 30 gives 240, and 1001 gives 88 rather than 81.
  struct Case {
    int32_t kilobytes;
    double totalSeconds;
    bool he;
    uint32_t channels;
    int32_t bitRate, aacProfile;
  } cases[] = {
      {1000, 100, false, 2, 80, 4}, {3000, 100, false, 2, 240, 4},
      {1001, 100, false, 2, 88, 4},  // ceil(10.01) x 8
      {400, 100, true, 1, 32, 5},    // mono at 32: HE
      {400, 100, true, 2, 32, 4},    // 16 per channel, but not constant: LC
      {1000, 0, false, 2, 64, 4},    // no duration: the list's rate stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kilobytes << " KB over " << c.totalSeconds << " s");
    // The list rate of 64 differs from every rate derived from a size here, so a 64 in the result
    // shows that the size was not used.
    SettingsChoices choices = Constant(64, c.he);
    choices.mode = SettingsMode::FitToSize;
    choices.sizeKilobytes = c.kilobytes;
    const EncoderSettings s = DeriveSettings(choices, {c.channels, 44100, c.totalSeconds});
    EXPECT_EQ(s.bitRate, c.bitRate);
    EXPECT_EQ(s.aacProfile, c.aacProfile);
    // Fit-to-size is recorded as constant rate plus a flag; vbrMode alone cannot tell it from the
    // plain constant mode.
    EXPECT_EQ(s.vbrMode, 0);
    EXPECT_EQ(s.fitToSize, 1);
  }
}

// The size a fitted source may take: its share of the size by its length, in bytes of 1024 per
// KB; nothing without a length.
TEST(DeriveSettings, SizeShares) {
  EXPECT_EQ(SizeShareBytes(1024, 60, 60), 1048576u);
  EXPECT_EQ(SizeShareBytes(3000, 20, 60), 1024000u);
  EXPECT_EQ(SizeShareBytes(3000, 40, 60), 2048000u);
  EXPECT_EQ(SizeShareBytes(1024, 60, 0), 0u);
  EXPECT_EQ(SizeShareBytes(1024, 0, 60), 0u);
  EXPECT_EQ(SizeShareBytes(-5, 60, 60), 0u);
}

TEST(DeriveSettings, QualityEntriesOutsideTheListStayDefined) {
  for (int entry : {std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
    const EncoderSettings s = DeriveSettings(Variable(entry, false), {2, 44100, 0});
    // Adding 3 to the largest int would overflow, which is undefined for signed values, so the
    // result stops at the maximum. The smallest int has room for the addition and gets it.
    EXPECT_EQ(s.vbrMode,
              entry > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min() + 3);
  }
}

TEST(ApplyPreset, EveryRowAsItsTableSays) {
  // Starts at 1 because row 0 is the list's heading, not a preset.
  for (size_t row = 1; row < std::size(kPresets); ++row) {
    SCOPED_TRACE(kPresets[row].text);
    // Starts from values the presets have to replace, PNS included, and a size they have to leave
    // alone; with default choices a forgotten assignment could go unnoticed.
    SettingsChoices c = Variable(7, false);
    c.pns = true;
    c.sizeKilobytes = 1234;
    ApplyPreset(kPresets[row], c);
    const bool constant = kPresets[row].mode == quarn::Preset::Mode::Constant;
    EXPECT_EQ(c.mode, constant ? SettingsMode::Constant : SettingsMode::Variable);
    // The row stores an index into kBitRateChoices, whereas the choices hold the rate found there.
    if (constant) EXPECT_EQ(c.bitRate, kBitRateChoices[static_cast<size_t>(kPresets[row].bitRateEntry)]);
    else EXPECT_EQ(c.qualityEntry, kPresets[row].qualityEntry);
    EXPECT_EQ(c.highEfficiency, kPresets[row].profileEntry == 1);
    EXPECT_EQ(c.encoderQualityEntry, 1);
    EXPECT_FALSE(c.pns);
    EXPECT_EQ(c.sizeKilobytes, 1234);  // not a preset's business
  }
  // The heading changes nothing.
  SettingsChoices c = Constant(160, true);
  c.pns = true;
  ApplyPreset(kPresets[0], c);
  EXPECT_EQ(c.bitRate, 160);
  EXPECT_TRUE(c.highEfficiency);
  EXPECT_TRUE(c.pns);
}

TEST(ChoicesFromSettings, AsTheDialogShowsARecord) {
  EncoderSettings defaults;
  defaults.ResetToDefaults();
  // The reverse of the derivation: the quality entry is vbrMode - 3, and the size is computed from
  // rate and duration, 64 x 100 / 8 = 800.
  SettingsChoices c = ChoicesFromSettings(defaults, 100);
  EXPECT_EQ(c.mode, SettingsMode::Variable);
  EXPECT_EQ(c.qualityEntry, 3);
  EXPECT_EQ(c.bitRate, 64);
  EXPECT_TRUE(c.highEfficiency);
  EXPECT_EQ(c.encoderQualityEntry, 1);
  EXPECT_EQ(c.sizeKilobytes, 800);
  EXPECT_FALSE(c.pns || c.hint || c.mux || c.exportAac || c.downmix);

  EncoderSettings r = defaults;
  // Zero means constant rate, so there is no quality entry to recover; the list gets its initial
  // entry instead of the -1 used for an unknown one.
  r.vbrMode = 0;
  r.bitRate = 100;  // not a list entry
  r.codecQuality = 2;
  r.aacProfile = kProfileLc;
  r.usePns = r.hintForStreaming = r.muxIntoVideo = r.exportAac = r.downmix = 1;
  c = ChoicesFromSettings(r, 100);
  EXPECT_EQ(c.mode, SettingsMode::Constant);
  // -1 leaves the list without a selection, yet the size below is still computed from the record's
  // own 100.
  EXPECT_EQ(c.bitRate, -1);
  EXPECT_EQ(c.qualityEntry, kInitialQualityEntry);
  EXPECT_EQ(c.encoderQualityEntry, -1);
  EXPECT_FALSE(c.highEfficiency);
  EXPECT_EQ(c.sizeKilobytes, 1250);  // 100 kbit/s is inside the bounds
  EXPECT_TRUE(c.pns && c.hint && c.mux && c.exportAac && c.downmix);

  r.vbrMode = 11;  // quality entry 8 does not exist
  r.bitRate = 1000;
  // The flag decides the mode even though vbrMode is not 0.
  r.fitToSize = 1;
  c = ChoicesFromSettings(r, 100);
  EXPECT_EQ(c.mode, SettingsMode::FitToSize);
  EXPECT_EQ(c.qualityEntry, -1);
  // 1000 x 100 / 8 = 12500; held to 448 it would have been 5600.
  EXPECT_EQ(c.sizeKilobytes, 12500);  // fit-to-size keeps the rate unclamped
  EXPECT_EQ(ChoicesFromSettings(r, 0).sizeKilobytes, 0);
}

TEST(CheckSize, MovesASizeOutsideTheBoundsToTheNearerOne) {
  // The bounds are the sizes at 16 and 448 kbit/s: over 100 s, 16 x 100 / 8 = 200 and 448 x 100 /
  // 8 = 5600. Both ends count as inside. Without a duration both bounds are 0 and the size is
  // refused and set to 0.
  struct Case {
    int32_t kilobytes;
    double totalSeconds;
    bool inBounds;
    int32_t low, high, kilobytesAfter;
  } cases[] = {
      {1000, 100, true, 200, 5600, 1000},  {200, 100, true, 200, 5600, 200},
      {5600, 100, true, 200, 5600, 5600},  {100, 100, false, 200, 5600, 200},
      {0, 100, false, 200, 5600, 200},     {9000, 100, false, 200, 5600, 5600},
      {5601, 100, false, 200, 5600, 5600}, {-5, 100, false, 200, 5600, 200},
      {1000, 0, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kilobytes << " KB over " << c.totalSeconds << " s");
    const SizeCheck check = CheckSize(c.kilobytes, c.totalSeconds);
    EXPECT_EQ(check.inBounds, c.inBounds);
    EXPECT_EQ(check.low, c.low);
    EXPECT_EQ(check.high, c.high);
    EXPECT_EQ(check.kilobytes, c.kilobytesAfter);
  }
}

}  // namespace
