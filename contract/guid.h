// 128-bit interface identifiers in the standard in-memory layout, compared in full.
#pragma once

#include <cstdint>

namespace quarn {

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

constexpr bool operator==(const Guid& a, const Guid& b) {
  if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.data4[i] != b.data4[i]) return false;
  return true;
}

static_assert(sizeof(Guid) == 16);

}  // namespace quarn
