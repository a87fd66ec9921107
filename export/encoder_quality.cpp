#include "export/encoder_quality.h"

#include <algorithm>
#include <iterator>

namespace quarn {
namespace {

// Indexed by codecQuality; the settings dialog offers rows 0 (Fast) and 1 (High), the others
// are reached only through stored defaults.
constexpr EncoderQualityRow kEncoderQuality[] = {
    {6, 1},      {9, 1},      {9, 1},      {8, 24000},  {10, 24000}, {12, 32000}, {14, 32000},
    {16, 44100}, {20, 44100}, {24, 44100}, {28, 44100}, {32, 44100}, {40, 44100}, {48, 44100},
};

}  // namespace

const EncoderQualityRow& EncoderQualityFor(int32_t codecQuality) {
  const auto last = static_cast<int32_t>(std::size(kEncoderQuality)) - 1;
  return kEncoderQuality[std::clamp(codecQuality, 0, last)];
}

}  // namespace quarn
