// The eight variable-bit-rate levels: for each profile, the rate that puts the average stereo
// rate of the reference material into the range each level promises.
#pragma once

#include <cstdint>

namespace aacenc {

/// The rate in bit/s per channel of level 0 to 7 (vbrMode 3 to 10) of LC or of HE.
int32_t VbrBitRatePerChannel(bool he, int32_t level);

}  // namespace aacenc
