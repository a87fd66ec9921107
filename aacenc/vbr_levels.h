// The eight variable-bit-rate levels: for each profile, the encoder's own variable mode where
// one puts the average stereo rate of the reference material into the range the level
// promises, and a calibrated rate where none does.
#pragma once

#include <cstdint>

namespace aacenc {

struct VbrLevel {
  int32_t encoderMode;        // the encoder's variable mode 1 to 5, or 0 for a fixed rate
  int32_t bitRatePerChannel;  // bit/s per channel when encoderMode is 0
};

/// The setting of level 0 to 7 (vbrMode 3 to 10) of LC or of HE.
const VbrLevel& VbrLevelFor(bool he, int32_t level);

}  // namespace aacenc
