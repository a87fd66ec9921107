#include "aacenc/channel_order.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace aacenc {
namespace {

// Indexed by channel count. Each layout is one the encoder codes as channel configuration 1
// to 7 without a program config element; seven channels have no such configuration.
const std::array<ChannelOrder, 9> kOrders = {{
    {},
    {AV_CH_LAYOUT_MONO, {0}},
    {AV_CH_LAYOUT_STEREO, {0, 1}},
    {AV_CH_LAYOUT_SURROUND, {0, 1, 2}},                // FL FR FC
    {AV_CH_LAYOUT_4POINT0, {0, 1, 2, 3}},              // FL FR FC BC
    {AV_CH_LAYOUT_5POINT0_BACK, {0, 1, 2, 3, 4}},      // FL FR FC BL BR
    {AV_CH_LAYOUT_5POINT1_BACK, {2, 0, 1, 4, 5, 3}},   // frames: C L R Ls Rs LFE
    {},
    {AV_CH_LAYOUT_7POINT1, {0, 1, 2, 3, 4, 5, 6, 7}},  // FL FR FC LFE BL BR SL SR
}};

}  // namespace

const ChannelOrder& ChannelOrderFor(int32_t channels) {
  if (channels < 0 || channels >= static_cast<int32_t>(kOrders.size())) return kOrders[0];
  return kOrders[static_cast<size_t>(channels)];
}

}  // namespace aacenc
