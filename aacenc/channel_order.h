// How the channels of a frame reach the encoder. Frames come in the common interleaved order
// (front left, front right, centre, LFE, back, side), except six channels: the exporter puts
// those into the AAC order (centre, left, right, left and right surround, LFE) before the call.
// The encoder takes its input in its own layout order and sorts it into the AAC elements.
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
