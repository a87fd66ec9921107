#include "aacenc/fill_padding.h"

#include <algorithm>

namespace aacenc {
namespace {

constexpr uint32_t kIdFil = 6;
constexpr uint32_t kIdEnd = 7;
constexpr uint32_t kFillByte = 0xA5;  // fill_byte of an EXT_FILL payload
constexpr uint32_t kMaxShortCount = 14;
constexpr uint32_t kMaxFillPayload = 15 + 255 - 1;

/// Bits of one fill element carrying `payload` bytes.
uint64_t FillElementBits(uint32_t payload) { return payload < 15 ? 7 + 8ull * payload : 15 + 8ull * payload; }

class BitWriter {
 public:
  BitWriter(uint8_t* data, uint64_t bitPos) : data_(data), pos_(bitPos) {}
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      const uint8_t mask = static_cast<uint8_t>(0x80u >> (pos_ % 8));
      if ((value >> i) & 1u) {
        data_[pos_ / 8] |= mask;
      } else {
        data_[pos_ / 8] &= static_cast<uint8_t>(~mask);
      }
      ++pos_;
    }
  }
  uint64_t pos() const { return pos_; }

 private:
  uint8_t* data_;
  uint64_t pos_;
};

void PutFillElement(BitWriter& w, uint32_t payload) {
  w.Put(kIdFil, 3);
  if (payload < 15) {
    w.Put(payload, 4);
  } else {
    w.Put(15, 4);
    w.Put(payload - 14, 8);  // esc_count: the payload is 15 + esc_count - 1 bytes
  }
  if (payload == 0) return;
  w.Put(0, 4);  // extension_type EXT_FILL
  w.Put(0, 4);  // fill_nibble
  for (uint32_t i = 1; i < payload; ++i) w.Put(kFillByte, 8);
}

}  // namespace

uint32_t PadAccessUnit(uint8_t* au, uint32_t size, uint32_t capacity, uint32_t extraBytes) {
  if (size == 0 || extraBytes == 0 || au[size - 1] == 0) return size;
  // The unit ends in the end element's three set bits, then zero bits up to the byte boundary.
  int trailingZeros = 0;
  while (((au[size - 1] >> trailingZeros) & 1u) == 0) ++trailingZeros;
  const int64_t endPos = 8ll * size - trailingZeros - 3;

  // The fill bits F that make the unit exactly size + extraBytes long lie in a window of eight
  // values. Every fill element is 7 bits modulo 8, so the window holds one fitting size for
  // the last element; full elements go before it.
  const int64_t maxElement = static_cast<int64_t>(FillElementBits(kMaxFillPayload));
  const int64_t windowTop = 8ll * (static_cast<int64_t>(size) + extraBytes) - endPos - 3;
  int64_t fullElements = 0;
  while (windowTop - fullElements * maxElement > maxElement) ++fullElements;
  const int64_t top = windowTop - fullElements * maxElement;
  int64_t last = top - ((top - 7) % 8 + 8) % 8;  // the one value in [top - 7, top] that is 7 mod 8
  if (last < 7) last = 7;                        // full elements left no room for a last one: one byte more
  uint32_t lastPayload = 0;
  if (last <= static_cast<int64_t>(FillElementBits(kMaxShortCount))) {
    lastPayload = static_cast<uint32_t>((last - 7) / 8);
  } else {
    // 127 bits cannot be made (15 bytes need the escape byte): one byte more.
    lastPayload = static_cast<uint32_t>(std::max<int64_t>((last - 15) / 8, kMaxShortCount + 1));
  }
  const uint64_t totalBits = static_cast<uint64_t>(endPos) + fullElements * FillElementBits(kMaxFillPayload) +
                             FillElementBits(lastPayload) + 3;
  const uint64_t newSize = (totalBits + 7) / 8;
  if (newSize > capacity) return size;

  BitWriter w(au, static_cast<uint64_t>(endPos));
  for (int64_t i = 0; i < fullElements; ++i) PutFillElement(w, kMaxFillPayload);
  PutFillElement(w, lastPayload);
  w.Put(kIdEnd, 3);
  while (w.pos() % 8 != 0) w.Put(0, 1);
  return static_cast<uint32_t>(newSize);
}

}  // namespace aacenc
