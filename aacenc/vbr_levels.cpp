#include "aacenc/vbr_levels.h"

#include <array>
#include <cstddef>

namespace aacenc {
namespace {

struct VbrLevel {
  float thorough;  // two-loop coder
  float fast;      // the fast coder spends far fewer bits at the same quality value
};

// Calibrated with bench/aacenc_bench (its bit-rate table: the average of the music-like and
// speech-like signals at 44100 and 48000 Hz, stereo). The promises, kbit/s: LC levels 2 to 7:
// 90-100, 100-120, 110-150, 140-190, 160-250, 250-300; HE levels 0, 1, 3: 30-40, 40-50, 50-70;
// the other levels lie between their neighbours. LC levels 0 and 1 are measured at 24000 and
// 32000 Hz, the output rates the settings dialog gives them. The encoder picks its own
// bandwidth from the quality, which spends the bits better than a fixed one.
constexpr std::array<VbrLevel, 8> kLcLevels = {{
    {0.32f, 0.75f}, {0.35f, 0.90f}, {0.36f, 1.04f}, {0.41f, 1.25f},
    {0.50f, 1.50f}, {0.75f, 2.00f}, {1.10f, 2.60f}, {1.75f, 3.80f},
}};
constexpr std::array<VbrLevel, 8> kHeLevels = {{
    {0.23f, 0.37f}, {0.265f, 0.48f}, {0.30f, 0.57f}, {0.34f, 0.67f},
    {0.45f, 0.78f}, {0.60f, 0.90f},  {0.80f, 1.00f}, {1.00f, 1.15f},
}};

}  // namespace

float VbrQuality(bool he, int32_t level, bool thoroughCoder) {
  const auto& table = he ? kHeLevels : kLcLevels;
  if (level < 0) level = 0;
  if (level >= static_cast<int32_t>(table.size())) level = static_cast<int32_t>(table.size()) - 1;
  const VbrLevel& row = table[static_cast<std::size_t>(level)];
  return thoroughCoder ? row.thorough : row.fast;
}

}  // namespace aacenc
