// Keeps a constant-bit-rate stream on its rate. The encoder keeps close to it on its own, but
// spends less than asked where it cannot use more (silence, a bit rate above what its tuning
// covers); what it leaves unspent is made up with fill data.
#pragma once

#include <cstdint>

namespace aacenc {

class ConstantRateControl {
 public:
  /// `bitRate` in bit/s.
  ConstantRateControl(int32_t bitRate, int32_t coreRate);

  /// Fill bytes the next access unit of `bytes` needs so that the stream stays on its rate.
  uint32_t FillBytesFor(uint32_t bytes) const;
  /// Counts one access unit handed out, fill included.
  void Account(uint32_t bytes);

 private:
  /// Bits the stream is below its rate after the units so far (negative when above).
  double Unspent() const;

  double frameBits_;  // what one access unit may carry on average
  int64_t units_ = 0;
  int64_t bitsSpent_ = 0;
};

}  // namespace aacenc
