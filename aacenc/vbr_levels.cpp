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
// LC modes 1 to 5 give 72, 71, 79, 94 and 124 kbit/s where the encoder's own table gives 112
// to 228 for program music, and HE modes 1 to 5 give 45, 61, 60, 71 and 86. So each level is
// a calibrated rate, which the encoder's rate control spreads over the frames through its bit
// reservoir. Beside each: the stereo average bench/aacenc_bench measured over the music-like
// and speech-like signals / over three recorded tracks, 30 s each.
constexpr std::array<int32_t, 8> kLcLevels = {
    36000,   // Tape (at 24000 Hz)     72.4 /  72.4
    42000,   // Radio (at 32000 Hz)    84.3 /  84.4
    47500,   // Internet               95.3 /  95.3
    56000,   // Streaming             112.3 / 112.3
    65000,   // Normal                130.3 / 130.4
    82500,   // Extreme               165.3 / 165.4
    102500,  // Audiophile            205.4 / 205.4
    137500,  // Transcoding           275.5 / 275.5
};
constexpr std::array<int32_t, 8> kHeLevels = {
    17500,  // Tape          35.3 /  35.3
    22500,  // Radio         45.3 /  45.3
    26000,  // Internet      52.3 /  52.3
    30000,  // Streaming     60.3 /  60.3
    36000,  // Normal        72.4 /  72.4
    40000,  // Extreme       80.4 /  80.4
    48000,  // Audiophile    96.4 /  96.4
    56000,  // Transcoding  112.4 / 112.5
};

}  // namespace

int32_t VbrBitRatePerChannel(bool he, int32_t level) {
  const auto& table = he ? kHeLevels : kLcLevels;
  return table[static_cast<size_t>(std::clamp(level, 0, static_cast<int32_t>(table.size()) - 1))];
}

}  // namespace aacenc
