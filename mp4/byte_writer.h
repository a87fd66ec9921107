// ByteWriter: appends big-endian fields and boxes to a growing byte vector.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "mp4/types.h"

namespace mp4 {

class ByteWriter {
 public:
  std::vector<uint8_t>& bytes() { return out_; }
  const std::vector<uint8_t>& bytes() const { return out_; }
  size_t size() const { return out_.size(); }

  void U8(uint8_t v) { Append(&v, 1); }
  void U16(uint16_t v) { Be(v, 2); }
  void U24(uint32_t v) { Be(v, 3); }
  void U32(uint32_t v) { Be(v, 4); }
  void U64(uint64_t v) { Be(v, 8); }
  void Type(FourCC t) { U32(t.value); }
  void Bytes(std::span<const uint8_t> b) { Append(b.data(), b.size()); }
  void Text(std::string_view s) { Append(s.data(), s.size()); }
  void Zeros(size_t n);
  /// Overwrites 4 bytes at `at` (used to patch a size once the contents are known).
  void PatchU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  }

  /// Starts a box: writes a 32-bit size placeholder and the type; EndBox fills the size in.
  size_t BeginBox(FourCC type) {
    size_t at = out_.size();
    U32(0);
    Type(type);
    return at;
  }
  size_t BeginFullBox(FourCC type, uint8_t version, uint32_t flags) {
    size_t at = BeginBox(type);
    U8(version);
    U24(flags);
    return at;
  }
  void EndBox(size_t at) { PatchU32(at, static_cast<uint32_t>(out_.size() - at)); }

 private:
  void Be(uint64_t v, int n) {
    uint8_t field[8];
    for (int i = 0; i < n; ++i) field[i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
    Append(field, static_cast<size_t>(n));
  }
  // Out of line (byte_writer.cpp): inlined into a writer's run of fields, GCC 12 follows the
  // vector's growth with constant sizes and reports overflows on paths that cannot run
  // (-Wstringop-overflow, -Warray-bounds).
  void Append(const void* data, size_t n);
  std::vector<uint8_t> out_;
};

}  // namespace mp4
