/*
 * Permutes interleaved samples in place, one group of six at a time.
 */
#include "export/six_channel_order.h"

namespace quarn {

void ReorderSixChannels(int16_t* samples, size_t valueCount) {
  for (size_t i = 0; i + 6 <= valueCount; i += 6) {
    int16_t* s = samples + i;
    // All six are copied first because the writes below overwrite slots still to be read.
    const int16_t s0 = s[0], s1 = s[1], s2 = s[2], s3 = s[3], s4 = s[4], s5 = s[5];
    s[0] = s2;
    s[1] = s0;
    s[2] = s1;
    s[3] = s4;
    s[4] = s5;
    s[5] = s3;
  }
}

}  // namespace quarn
