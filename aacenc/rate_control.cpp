#include "aacenc/rate_control.h"

#include "aacenc/stream_settings.h"

namespace aacenc {

ConstantRateControl::ConstantRateControl(int32_t bitRate, int32_t coreRate)
    : frameBits_(static_cast<double>(bitRate) * kCoreFrameSamples / coreRate) {}

double ConstantRateControl::Unspent() const {
  return static_cast<double>(units_) * frameBits_ - static_cast<double>(bitsSpent_);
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
