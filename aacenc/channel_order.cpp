#include "aacenc/channel_order.h"

#include <fdk-aac/FDK_audio.h>

namespace aacenc {
namespace {

// Indexed by channel count. Each is channel configuration 1 to 7, whose elements the encoder
// writes without a program config element; seven channels have no such configuration.
const std::array<ChannelOrder, 9> kOrders = {{
    {},
    {MODE_1, {0}},
    {MODE_2, {0, 1}},
    {MODE_1_2, {1, 2, 0}},               // frames FL FR FC; elements C, L R
    {MODE_1_2_1, {1, 2, 0, 3}},          // FL FR FC BC; C, L R, back C
    {MODE_1_2_2, {1, 2, 0, 3, 4}},       // FL FR FC BL BR; C, L R, Ls Rs
    {MODE_1_2_2_1, {0, 1, 2, 3, 4, 5}},  // frames already C L R Ls Rs LFE
    {},
    {MODE_1_2_2_2_1, {1, 2, 0, 7, 5, 6, 3, 4}},  // FL FR FC LFE BL BR SL SR; C, pairs, LFE
}};

}  // namespace

const ChannelOrder& ChannelOrderFor(int32_t channels) {
  if (channels < 0 || channels >= static_cast<int32_t>(kOrders.size())) return kOrders[0];
  return kOrders[static_cast<size_t>(channels)];
}

}  // namespace aacenc
