#include "aacenc/vbr_levels.h"

#include <array>
#include <cstddef>

namespace aacenc {
namespace {

// Calibrated with bench/aacenc_bench (its bit-rate table: the average of the music-like and
// speech-like signals at 44100 and 48000 Hz, stereo, two-loop coder). The promises, kbit/s:
// LC levels 2 to 7: 90-100, 100-120, 110-150, 140-190, 160-250, 250-300; HE levels 0, 1, 3:
// 30-40, 40-50, 50-70; the other levels lie between their neighbours. LC levels 0 and 1 are
// measured at 24000 and 32000 Hz, the output rates the settings dialog gives them. The
// encoder picks its own bandwidth from the quality, which spends bits better than a fixed one.
constexpr std::array<float, 8> kLcLevels = {0.32f, 0.35f, 0.36f, 0.41f, 0.50f, 0.75f, 1.10f, 1.75f};
constexpr std::array<float, 8> kHeLevels = {0.23f, 0.265f, 0.30f, 0.34f, 0.45f, 0.60f, 0.80f, 1.00f};

}  // namespace

float VbrQuality(bool he, int32_t level) {
  const auto& table = he ? kHeLevels : kLcLevels;
  if (level < 0) level = 0;
  if (level >= static_cast<int32_t>(table.size())) level = static_cast<int32_t>(table.size()) - 1;
  return table[static_cast<std::size_t>(level)];
}

}  // namespace aacenc
