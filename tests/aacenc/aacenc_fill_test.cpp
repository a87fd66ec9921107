// Fill elements added to raw access units for constant bit rate: the unit grows by what was
// asked (or one byte more), and a decoder gives exactly the same samples as before.
#include <gtest/gtest.h>

#include <vector>

#include "aacenc/fill_padding.h"
#include "tests/common/encoder_drive.h"
#include "tests/common/signals.h"
#include "tests/aacenc/faad_decoder.h"

namespace quarn::aacenc_test {
namespace {

TEST(AacEncFill, PaddedUnitsGrowAsAskedAndDecodeTheSame) {
  // Variable bit rate leaves the units as the encoder made them.
  encoder_drive::EncodeOptions o;
  o.vbrMode = 6;
  const signals::Pcm music = signals::MusicLike(44100, 2);
  const auto encoded = encoder_drive::EncodeSignal(music, o);
  ASSERT_TRUE(encoded.opened);

  // Sizes around the limits of a fill element: 14 bytes fit the short count, 15 need the
  // escape byte, 269 is the most one element holds; beyond that several are chained.
  const uint32_t extras[] = {1, 2, 7, 14, 15, 16, 17, 100, 268, 269, 270, 271, 600, 1500};
  std::vector<std::vector<uint8_t>> padded;
  size_t i = 0;
  for (const auto& au : encoded.accessUnits) {
    const uint32_t extra = extras[i++ % std::size(extras)];
    std::vector<uint8_t> unit(au.size() + extra + 1, 0);
    std::copy(au.begin(), au.end(), unit.begin());
    const uint32_t size = aacenc::PadAccessUnit(unit.data(), static_cast<uint32_t>(au.size()),
                                                static_cast<uint32_t>(unit.size()), extra);
    EXPECT_GE(size, au.size() + extra) << "extra " << extra;
    EXPECT_LE(size, au.size() + extra + 1) << "extra " << extra;
    unit.resize(size);
    padded.push_back(unit);
  }
  const auto asc = AudioSpecificConfig(44100, 2, false);
  const Decoded plain = Decode(encoded.accessUnits, asc);
  const Decoded filled = Decode(padded, asc);
  ASSERT_EQ(plain.error, "");
  ASSERT_EQ(filled.error, "");
  EXPECT_EQ(filled.pcm.samples, plain.pcm.samples);
}

TEST(AacEncFill, LeavesUnitsItCannotPad) {
  // No room in the buffer, or a unit that does not end in an end element.
  const signals::Pcm tone = signals::Tone(44100, 0.2, 440);
  const auto encoded = encoder_drive::EncodeSignal(tone, encoder_drive::EncodeOptions{.vbrMode = 6});
  ASSERT_TRUE(encoded.opened);
  std::vector<uint8_t> unit = encoded.accessUnits.at(3);
  const uint32_t size = static_cast<uint32_t>(unit.size());
  EXPECT_EQ(aacenc::PadAccessUnit(unit.data(), size, size + 4, 10), size);
  EXPECT_EQ(unit, encoded.accessUnits.at(3));
  std::vector<uint8_t> zeros(16, 0);
  EXPECT_EQ(aacenc::PadAccessUnit(zeros.data(), 8, 16, 4), 8u);
  EXPECT_EQ(aacenc::PadAccessUnit(zeros.data(), 0, 16, 4), 0u);
}

}  // namespace
}  // namespace quarn::aacenc_test
