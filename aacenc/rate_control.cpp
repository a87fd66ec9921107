#include "aacenc/rate_control.h"

#include <algorithm>
#include <cmath>

#include "aacenc/stream_settings.h"

namespace aacenc {
namespace {

// How many frames the encoder is given to work off a surplus or a shortfall; the encoder
// answers a changed rate a frame late, so this is kept well above that.
constexpr double kSteeringFrames = 8.0;
// The most the rate asked for strays from the opening request, as a factor either way.
constexpr double kMaxSteering = 1.5;
// The encoder overshoots its rate by some 4 (speech) to 10 percent (dense mixes). It is
// opened near where the steering settles: its psychoacoustic budget is fixed at opening, and a
// request far from it makes its inner search run more rounds per frame.
constexpr double kOpeningFactor = 0.93;

}  // namespace

ConstantRateControl::ConstantRateControl(int32_t bitRate, int32_t coreRate, int32_t maxBitRate)
    : bitRate_(bitRate),
      maxBitRate_(maxBitRate),
      frameBits_(static_cast<double>(bitRate) * kCoreFrameSamples / coreRate) {}

double ConstantRateControl::Unspent() const {
  return static_cast<double>(units_) * frameBits_ - static_cast<double>(bitsSpent_);
}

int64_t ConstantRateControl::OpeningRequest() const {
  return std::min<int64_t>(std::llround(bitRate_ * kOpeningFactor), maxBitRate_);
}

int64_t ConstantRateControl::NextRequest() const {
  const double factor = std::clamp(1.0 + Unspent() / (kSteeringFrames * frameBits_), 1.0 / kMaxSteering, kMaxSteering);
  return std::min<int64_t>(std::llround(bitRate_ * kOpeningFactor * factor), maxBitRate_);
}

uint32_t ConstantRateControl::FillBytesFor(uint32_t bytes) const {
  // Up to one average frame may stay unspent for the encoder to use later; beyond that the
  // unit is filled. After this unit the stream has Unspent() + frameBits_ - 8 * bytes unspent.
  const double shortfall = Unspent() - 8.0 * bytes;
  return shortfall >= 8.0 ? static_cast<uint32_t>(shortfall / 8.0) : 0;
}

void ConstantRateControl::Account(uint32_t bytes) {
  ++units_;
  bitsSpent_ += 8ll * bytes;
}

}  // namespace aacenc
