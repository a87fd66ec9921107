// Where the channels of decoded PCM belong. The plug-in's reader delivers them in the order of
// the AAC elements of the stream's channel configuration; PCM files carry them in the common
// interleaved order of the speaker positions, with those positions as a channel mask.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace host {

struct ChannelLayout {
  uint32_t channels;
  uint32_t mask;                      // speaker position bits of a WAVE_FORMAT_EXTENSIBLE channel mask
  std::array<int8_t, 8> fromDecoder;  // file channel k is decoder channel fromDecoder[k]
  const char* name;                   // as players name it ("5.1")
};

/// The layout of AAC channel configurations 1 to 7 by their channel count (1 to 6, 8); null
/// for a count that is no configuration's.
const ChannelLayout* LayoutForChannels(uint32_t channels);

/// The layout of an AAC channel configuration (1 to 7); null for 0 (a program config element
/// says it) and others.
const ChannelLayout* LayoutForConfiguration(uint8_t configuration);

/// Puts `frames` interleaved frames from the decoder's order into the layout's, in place.
void ToFileOrder(const ChannelLayout& layout, int16_t* pcm, size_t frames);

}  // namespace host
