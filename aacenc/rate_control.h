// Keeps a constant-bit-rate stream on its rate. The encoder's own control drifts with the
// material (above the target on dense mixes, far below on quiet or simple passages), so the
// rate asked of it is steered by what it has spent so far, and what it still leaves unspent
// is made up with fill data.
#pragma once

#include <cstdint>

namespace aacenc {

class ConstantRateControl {
 public:
  /// `bitRate` in bit/s; `maxBitRate` the most the stream may carry.
  ConstantRateControl(int32_t bitRate, int32_t coreRate, int32_t maxBitRate);

  /// The rate (bit/s) to open the encoder with, and the one to ask of it for its next frame.
  int64_t OpeningRequest() const;
  int64_t NextRequest() const;
  /// Fill bytes the next access unit of `bytes` needs so that the stream stays on its rate.
  uint32_t FillBytesFor(uint32_t bytes) const;
  /// Counts one access unit handed out, fill included.
  void Account(uint32_t bytes);

 private:
  /// Bits the stream is below its rate after the units so far (negative when above).
  double Unspent() const;

  int32_t bitRate_;
  int32_t maxBitRate_;
  double frameBits_;  // what one access unit may carry on average
  int64_t units_ = 0;
  int64_t bitsSpent_ = 0;
};

}  // namespace aacenc
