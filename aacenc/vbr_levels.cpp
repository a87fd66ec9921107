#include "aacenc/vbr_levels.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace aacenc {
namespace {

// The promises, stereo kbit/s: LC levels 2 to 7: 90-100, 100-120, 110-150, 140-190, 160-250,
// 250-300; HE levels 0, 1, 3: 30-40, 40-50, 50-70; the other levels lie between their
// neighbours. The encoder's variable modes follow the material more than most of these ranges
// allow. Stereo, 44100 Hz, afterburner on, modes 1 to 5: on the music-like and speech-like
// signals (also at 48000 Hz) LC gives 72, 71, 79, 94, 124 kbit/s and HE 45, 61, 60, 71, 86; on
// three recorded tracks LC gives 86, 82, 94, 125, 172 and HE 50, 64, 64, 85, 114. Only HE
// mode 2 lands in its level's range on both (level 3, the default HE preset); every other
// level is a calibrated rate, which the encoder's rate control spreads over the frames through
// its bit reservoir. Beside each: the stereo average bench/aacenc_bench measured over the
// music-like and speech-like signals / over the three recorded tracks, 30 s each.
constexpr std::array<VbrLevel, 8> kLcLevels = {{
    {0, 36000},   // Tape (at 24000 Hz)     72.4 /  72.4
    {0, 42000},   // Radio (at 32000 Hz)    84.3 /  84.4
    {0, 47500},   // Internet               95.3 /  95.3
    {0, 56000},   // Streaming             112.3 / 112.3
    {0, 65000},   // Normal                130.3 / 130.4
    {0, 82500},   // Extreme               165.3 / 165.4
    {0, 102500},  // Audiophile            205.4 / 205.4
    {0, 137500},  // Transcoding           275.5 / 275.5
}};
constexpr std::array<VbrLevel, 8> kHeLevels = {{
    {0, 17500},  // Tape          35.3 /  35.3
    {0, 22500},  // Radio         45.3 /  45.3
    {0, 26000},  // Internet      52.3 /  52.3
    {2, 0},      // Streaming     60.7 /  67.3 (the encoder's mode 2)
    {0, 36000},  // Normal        72.4 /  72.4
    {0, 40000},  // Extreme       80.4 /  80.4
    {0, 48000},  // Audiophile    96.4 /  96.4
    {0, 56000},  // Transcoding  112.4 / 112.5
}};

}  // namespace

const VbrLevel& VbrLevelFor(bool he, int32_t level) {
  const auto& table = he ? kHeLevels : kLcLevels;
  return table[static_cast<size_t>(std::clamp(level, 0, static_cast<int32_t>(table.size()) - 1))];
}

}  // namespace aacenc
