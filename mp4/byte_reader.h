// ByteReader: a big-endian reader over a byte range that can never read past its end.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace mp4 {

/// Every read checks the bytes left first and returns false, leaving the position unchanged,
/// when they are not there. A child reader (Sub) covers a sub-range: a nested structure can
/// never claim more than its parent holds.
class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const uint8_t> bytes, uint64_t baseOffset = 0)
      : bytes_(bytes), base_(baseOffset) {}

  size_t remaining() const { return bytes_.size() - pos_; }
  size_t position() const { return pos_; }
  bool empty() const { return remaining() == 0; }
  /// File offset of the current position (the base offset plus the position).
  uint64_t offset() const { return base_ + pos_; }
  std::span<const uint8_t> rest() const { return bytes_.subspan(pos_); }
  std::span<const uint8_t> all() const { return bytes_; }

  [[nodiscard]] bool Skip(uint64_t n) {
    if (n > remaining()) return false;
    pos_ += static_cast<size_t>(n);
    return true;
  }
  [[nodiscard]] bool U8(uint8_t& v) { return ReadBe(v, 1); }
  [[nodiscard]] bool U16(uint16_t& v) { return ReadBe(v, 2); }
  [[nodiscard]] bool U24(uint32_t& v) { return ReadBe(v, 3); }
  [[nodiscard]] bool U32(uint32_t& v) { return ReadBe(v, 4); }
  [[nodiscard]] bool U64(uint64_t& v) { return ReadBe(v, 8); }
  /// Reads a 32- or 64-bit field as 64 bits.
  [[nodiscard]] bool UVar(uint64_t& v, bool wide) {
    if (wide) return U64(v);
    uint32_t v32;
    if (!U32(v32)) return false;
    v = v32;
    return true;
  }
  [[nodiscard]] bool Bytes(uint64_t n, std::span<const uint8_t>& out) {
    if (n > remaining()) return false;
    out = bytes_.subspan(pos_, static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    return true;
  }
  /// A reader over the next n bytes; this reader moves past them.
  [[nodiscard]] bool Sub(uint64_t n, ByteReader& child) {
    std::span<const uint8_t> b;
    if (!Bytes(n, b)) return false;
    child = ByteReader(b, base_ + pos_ - n);
    return true;
  }
  /// Whether `count` entries of `entrySize` bytes fit in what is left (overflow-checked).
  bool Holds(uint64_t count, uint64_t entrySize) const {
    return entrySize == 0 || count <= remaining() / entrySize;
  }

 private:
  template <class T>
  bool ReadBe(T& v, size_t n) {
    if (n > remaining()) return false;
    uint64_t x = 0;
    for (size_t i = 0; i < n; ++i) x = (x << 8) | bytes_[pos_ + i];
    pos_ += n;
    v = T(x);
    return true;
  }

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  uint64_t base_ = 0;
};

}  // namespace mp4
