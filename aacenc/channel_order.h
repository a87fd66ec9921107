// How the channels of a frame reach the encoder. Frames arrive in the order of the AAC
// channel configuration (centre first, LFE last: C, L, R, Ls, Rs, LFE for six); the encoder
// takes its input in its own layout order and re-sorts it into that configuration itself.
#pragma once

#include <array>
#include <cstdint>

namespace aacenc {

struct ChannelOrder {
  uint64_t layoutMask = 0;             // the encoder's layout for this count, 0 = none
  std::array<int8_t, 8> layoutIndex{};  // frame channel k goes to layout channel layoutIndex[k]
};

/// The order for a channel count; layoutMask is 0 for counts with no AAC channel
/// configuration (7, or outside 1 to 8).
const ChannelOrder& ChannelOrderFor(int32_t channels);

}  // namespace aacenc
