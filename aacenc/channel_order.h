// How the channels of a frame reach the encoder. Frames come in the common interleaved order
// (front left, front right, centre, LFE, back, side), except six channels: the exporter puts
// those into the AAC order (centre, left, right, left and right surround, LFE) before the call.
// The encoder takes its input in the order of the AAC elements it writes.
#pragma once

#include <array>
#include <cstdint>

namespace aacenc {

struct ChannelOrder {
  int32_t encoderMode = 0;               // the encoder's channel mode for this count, 0 = none
  std::array<int8_t, 8> elementIndex{};  // frame channel k goes to encoder channel elementIndex[k]
};

/// The order for a channel count; encoderMode is 0 for counts with no AAC channel
/// configuration (7, or outside 1 to 8).
const ChannelOrder& ChannelOrderFor(int32_t channels);

}  // namespace aacenc
