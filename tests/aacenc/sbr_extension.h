// Finds the SBR extension in a raw access unit and reads its bs_header_flag. The channel
// elements before it would need their Huffman tables to walk, so the search runs backwards
// from the end element: a chain of fill elements that ends exactly there, the last of which
// (first met) carries an SBR extension payload.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quarn::aacenc_test {

inline uint32_t Bits(const std::vector<uint8_t>& au, int64_t pos, int count) {
  uint32_t v = 0;
  for (int i = 0; i < count; ++i, ++pos)
    v = (v << 1) | ((au[static_cast<size_t>(pos / 8)] >> (7 - pos % 8)) & 1u);
  return v;
}

namespace detail {

constexpr uint32_t kIdFil = 6;
constexpr uint32_t kExtSbrData = 13, kExtSbrDataCrc = 14;

/// Searches the fill elements that end at bit `end`, and the chains before them.
inline std::optional<bool> HeaderFlagBefore(const std::vector<uint8_t>& au, int64_t end, int depth) {
  if (depth > 8) return std::nullopt;
  for (uint32_t payload = 0; payload <= 15 + 255 - 1; ++payload) {
    const bool escaped = payload >= 15;
    const int64_t start = end - (escaped ? 15 : 7) - 8ll * payload;
    if (start < 0) break;
    if (Bits(au, start, 3) != kIdFil) continue;
    const uint32_t count = Bits(au, start + 3, 4);
    if (escaped ? (count != 15 || Bits(au, start + 7, 8) != payload - 14) : count != payload) continue;
    const int64_t body = start + (escaped ? 15 : 7);
    if (payload == 0) {
      if (auto found = HeaderFlagBefore(au, start, depth + 1)) return found;
      continue;
    }
    const uint32_t type = Bits(au, body, 4);
    if (type == kExtSbrData) return Bits(au, body + 4, 1) == 1;
    if (type == kExtSbrDataCrc && payload >= 2) return Bits(au, body + 14, 1) == 1;
    if (auto found = HeaderFlagBefore(au, start, depth + 1)) return found;
  }
  return std::nullopt;
}

}  // namespace detail

/// bs_header_flag of the unit's SBR extension; nothing when no SBR extension is found.
inline std::optional<bool> SbrHeaderFlag(const std::vector<uint8_t>& au) {
  if (au.empty() || au.back() == 0) return std::nullopt;
  int trailingZeros = 0;
  while (((au.back() >> trailingZeros) & 1u) == 0) ++trailingZeros;
  const int64_t endElement = 8ll * static_cast<int64_t>(au.size()) - trailingZeros - 3;
  if (endElement < 0 || Bits(au, endElement, 3) != 7) return std::nullopt;
  return detail::HeaderFlagBefore(au, endElement, 0);
}

}  // namespace quarn::aacenc_test
