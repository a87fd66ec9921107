#include "aacenc/vbr_levels.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace aacenc {
namespace {

// The promises, stereo kbit/s: LC levels 2 to 7: 90-100, 100-120, 110-150, 140-190, 160-250,
// 250-300; HE levels 0, 1, 3: 30-40, 40-50, 50-70; the other levels lie between their
// neighbours. The encoder's variable modes follow the material far more than these ranges
// allow: stereo, averaged over the music-like and speech-like signals at 44100 and 48000 Hz,
// LC modes 1 to 5 give 72, 71, 79, 94 and 124 kbit/s (the encoder's own table says 112 to 228
// for program music), HE modes 1 to 5 give 45, 61, 60, 71 and 86. No mode lands in its range
// on both kinds of material, so every level is a calibrated rate: the encoder's rate control
// spreads it over the frames through its bit reservoir. Measured averages (bench/aacenc_bench,
// stereo) on the right.
constexpr std::array<int32_t, 8> kLcLevels = {
    36000,   // Tape, measured at 24000 Hz
    42000,   // Radio, at 32000 Hz
    47500,   // Internet
    56000,   // Streaming
    65000,   // Normal
    82500,   // Extreme
    102500,  // Audiophile
    137500,  // Transcoding
};
constexpr std::array<int32_t, 8> kHeLevels = {
    17500,  // Tape
    22500,  // Radio
    26000,  // Internet
    30000,  // Streaming
    36000,  // Normal
    40000,  // Extreme
    48000,  // Audiophile
    56000,  // Transcoding
};

}  // namespace

int32_t VbrBitRatePerChannel(bool he, int32_t level) {
  const auto& table = he ? kHeLevels : kLcLevels;
  return table[static_cast<size_t>(std::clamp(level, 0, static_cast<int32_t>(table.size()) - 1))];
}

}  // namespace aacenc
