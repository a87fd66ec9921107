// Products of 64-bit times and time scales, which can pass 64 bits, held exactly in 128 bits:
// 32-bit x86 has no 128-bit integer type, so the few operations needed are spelled out here.
#pragma once

#include <cstdint>

namespace mp4 {

/// An unsigned 128-bit value: the product of two 64-bit values, compared or divided.
struct Wide {
  uint64_t hi = 0;
  uint64_t lo = 0;

  static constexpr Wide Product(uint64_t a, uint64_t b) {
    const uint64_t aLo = a & 0xFFFFFFFFu, aHi = a >> 32, bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
    const uint64_t low = aLo * bLo, mid1 = aHi * bLo, mid2 = aLo * bHi;
    const uint64_t carry = ((low >> 32) + (mid1 & 0xFFFFFFFFu) + (mid2 & 0xFFFFFFFFu)) >> 32;
    return {aHi * bHi + (mid1 >> 32) + (mid2 >> 32) + carry, a * b};
  }
  constexpr Wide Plus(uint64_t v) const { return {hi + (lo + v < lo ? 1 : 0), lo + v}; }
  constexpr bool operator==(const Wide&) const = default;
  constexpr bool operator<(const Wide& o) const { return hi != o.hi ? hi < o.hi : lo < o.lo; }
  /// The quotient by d (not 0), or UINT64_MAX when it does not fit in 64 bits.
  constexpr uint64_t DividedSaturated(uint64_t d) const {
    if (hi >= d) return UINT64_MAX;
    // Bit by bit: the remainder stays below d, so the quotient fits in 64 bits.
    uint64_t rem = hi, quot = 0;
    for (int bit = 63; bit >= 0; --bit) {
      const bool top = rem >> 63;
      rem = (rem << 1) | ((lo >> bit) & 1);
      quot <<= 1;
      if (top || rem >= d) {
        rem -= d;
        quot |= 1;
      }
    }
    return quot;
  }
};

}  // namespace mp4
