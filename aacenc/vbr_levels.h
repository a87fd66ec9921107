// The eight variable-bit-rate levels: for each profile and coder, the encoder quality that
// puts the average stereo rate of the reference material into the range each level promises.
#pragma once

#include <cstdint>

namespace aacenc {

/// The encoder's quality scale (1 is its nominal quality) for level 0 to 7 (vbrMode 3 to 10)
/// of LC or of the HE core, with the two-loop or the fast coder.
float VbrQuality(bool he, int32_t level, bool thoroughCoder);

}  // namespace aacenc
