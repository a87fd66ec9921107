// The bit-rate limits lookup and the number conversions of the dialogs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "settings/bitrate_limits.h"
#include "settings/dialog_numbers.h"
#include "settings/presets.h"
#include "settings/settings_choices.h"

namespace {

using quarn::LookUpBitRateLimit;

// A bit rate between two rows takes the lower one: 255 on stereo still gets the 18250 that 192
// gets. Below the first row there is no result, as for 15 on stereo or 39 on 5 channels, nor is
// there one for 0, 3, 4 or 7 channels.
TEST(BitRateLimits, LastRowNotAboveTheBitRate) {
  struct {
    uint32_t channels;
    int32_t bitRate;
    int32_t maxSampleRate, bandwidth;  // 0, 0: no row
  } cases[] = {
      {1, 7, 0, 0},           {1, 8, 8000, 3500},     {1, 55, 32000, 13500},  {1, 448, 44100, 19999},
      {2, 15, 0, 0},          {2, 16, 8000, 3400},    {2, 64, 32000, 12500},  {2, 128, 44100, 15750},
      {2, 255, 44100, 18250}, {2, 388, 44100, 22050}, {5, 39, 0, 0},          {5, 40, 8000, 3500},
      {6, 224, 32000, 13500}, {6, 448, 44100, 16250}, {6, 512, 44100, 22050}, {3, 128, 0, 0},
      {4, 128, 0, 0},         {7, 128, 0, 0},         {0, 128, 0, 0},
  };
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bitRate << " kbit/s");
    auto limit = LookUpBitRateLimit(c.channels, c.bitRate);
    // Stops this test before the comparison of fields if a row is found where none is expected, or
    // the reverse.
    ASSERT_EQ(limit.has_value(), c.maxSampleRate != 0);
    if (limit) {
      EXPECT_EQ(limit->maxSampleRate, c.maxSampleRate);
      EXPECT_EQ(limit->bandwidth, c.bandwidth);
    }
  }
}

// Presets refer to list entries by position, so a change to either list can break them. Quality
// entries run from 0 to 7, and preset row 6 must stay at 128 kbit/s because the dialog tests
// select it by number.
TEST(SettingsTables, PresetsPointIntoTheLists) {
  ASSERT_EQ(std::size(quarn::kPresets), 17u);
  for (const quarn::Preset& p : quarn::kPresets) {
    SCOPED_TRACE(p.text);
    if (p.mode == quarn::Preset::Mode::Constant) {
      ASSERT_GE(p.bitRateEntry, 0);
      ASSERT_LT(p.bitRateEntry, static_cast<int>(quarn::kBitRateChoices.size()));
    }
    if (p.mode == quarn::Preset::Mode::Variable) {
      EXPECT_TRUE(p.qualityEntry >= 0 && p.qualityEntry < 8);
    }
  }
  EXPECT_EQ(quarn::kBitRateChoices[quarn::kPresets[6].bitRateEntry], 128);
  EXPECT_EQ(quarn::kMinKilobytesPerSecond, 2.0);
  EXPECT_EQ(quarn::kMaxKilobytesPerSecond, 56.0);
}

TEST(DialogNumbers, TextAndCasts) {
  // Leading blanks are skipped, reading stops at the first character that isn't a digit, and text
  // without a number gives 0. Values beyond 32 bits stop at the nearest limit.
  struct {
    const char* text;
    int32_t value;
  } texts[] = {{"", 0},
               {"abc", 0},
               {"128", 128},
               {"-1", -1},
               {" 42x", 42},
               {"007", 7},
               {"99999999999", INT32_MAX},
               {"-99999999999", INT32_MIN},
               {"2147483647", INT32_MAX},
               {"12 34", 12}};
  for (auto t : texts) EXPECT_EQ(quarn::TextToInt(t.text), t.value) << '"' << t.text << '"';
  // Fractions are cut towards zero, so -2.5 gives -2. Out-of-range values and infinity stop at the
  // limits, and NaN gives 0.
  struct {
    double in;
    int32_t out;
  } casts[] = {{1000.9999, 1000},
               {-2.5, -2},
               {1e300, INT32_MAX},
               {-1e300, INT32_MIN},
               {std::numeric_limits<double>::infinity(), INT32_MAX},
               {std::nan(""), 0}};
  for (auto c : casts) EXPECT_EQ(quarn::TruncToInt(c.in), c.out) << c.in;
}

}  // namespace
