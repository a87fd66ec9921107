// Channel order of six-channel frames: the host's 5.1 order (front left, front right, centre,
// low-frequency, back left, back right) to the AAC order (centre, left, right, left surround,
// right surround, low-frequency).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarn {

/// Rewrites each group of six values s0..s5 as s2 s0 s1 s4 s5 s3, in place. A trailing group
/// of fewer than six values is left as it is.
void ReorderSixChannels(int16_t* samples, size_t valueCount);

}  // namespace quarn
