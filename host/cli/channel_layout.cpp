#include "host/cli/channel_layout.h"

#include <iterator>

namespace host {
namespace {

// Speaker positions of the channel mask.
constexpr uint32_t kFrontLeft = 0x1, kFrontRight = 0x2, kFrontCentre = 0x4, kLowFrequency = 0x8,
                   kBackLeft = 0x10, kBackRight = 0x20, kBackCentre = 0x100, kSideLeft = 0x200,
                   kSideRight = 0x400;
constexpr uint32_t kFront = kFrontLeft | kFrontRight;

// Channel configurations 1 to 7. Decoder order: the centre, the pairs from the front to the
// back, the LFE; files take the positions in the order of their mask bits.
constexpr ChannelLayout kLayouts[] = {
    {1, kFrontCentre, {0}, "mono"},
    {2, kFront, {0, 1}, "stereo"},
    {3, kFront | kFrontCentre, {1, 2, 0}, "3.0"},
    {4, kFront | kFrontCentre | kBackCentre, {1, 2, 0, 3}, "4.0"},
    {5, kFront | kFrontCentre | kBackLeft | kBackRight, {1, 2, 0, 3, 4}, "5.0"},
    {6, kFront | kFrontCentre | kLowFrequency | kBackLeft | kBackRight, {1, 2, 0, 5, 3, 4}, "5.1"},
    // Configuration 7 as the encoder writes it and other decoders read it: the pairs are the
    // front, side and back ones.
    {8,
     kFront | kFrontCentre | kLowFrequency | kBackLeft | kBackRight | kSideLeft | kSideRight,
     {1, 2, 0, 7, 5, 6, 3, 4},
     "7.1"},
};

}  // namespace

const ChannelLayout* LayoutForChannels(uint32_t channels) {
  for (const ChannelLayout& layout : kLayouts)
    if (layout.channels == channels) return &layout;
  return nullptr;
}

const ChannelLayout* LayoutForConfiguration(uint8_t configuration) {
  if (configuration < 1 || configuration > 7) return nullptr;
  return LayoutForChannels(configuration == 7 ? 8 : configuration);  // 7 has eight channels
}

void ToFileOrder(const ChannelLayout& layout, int16_t* pcm, size_t frames) {
  const size_t n = layout.channels;
  int16_t frame[std::size(ChannelLayout{}.fromDecoder)];
  for (size_t f = 0; f < frames; ++f, pcm += n) {
    for (size_t k = 0; k < n; ++k) frame[k] = pcm[layout.fromDecoder[k]];
    for (size_t k = 0; k < n; ++k) pcm[k] = frame[k];
  }
}

}  // namespace host
