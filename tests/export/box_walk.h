// A minimal, independent look at the boxes of a file the exporter wrote: the top-level order
// and the profile levels of the initial object descriptor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace export_test {

struct BoxSpan {
  std::string type;
  size_t offset, size;  // whole box
};

inline uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

/// The boxes directly inside [from, to) (32-bit and 64-bit sizes; stops at a bad size).
inline std::vector<BoxSpan> Boxes(const std::vector<uint8_t>& b, size_t from, size_t to) {
  std::vector<BoxSpan> boxes;
  for (size_t at = from; at + 8 <= to;) {
    uint64_t size = Be32(b, at);
    if (size == 1 && at + 16 <= to) size = static_cast<uint64_t>(Be32(b, at + 8)) << 32 | Be32(b, at + 12);
    if (size == 0) size = to - at;
    if (size < 8 || at + size > to) break;
    boxes.push_back(
        {std::string(reinterpret_cast<const char*>(&b[at + 4]), 4), at, static_cast<size_t>(size)});
    at += size;
  }
  return boxes;
}

inline std::optional<BoxSpan> Find(const std::vector<BoxSpan>& boxes, const std::string& type) {
  for (const BoxSpan& box : boxes)
    if (box.type == type) return box;
  return std::nullopt;
}

/// The audio profile level of moov/iods, or none without an iods.
inline std::optional<uint8_t> AudioProfileLevel(const std::vector<uint8_t>& file) {
  auto moov = Find(Boxes(file, 0, file.size()), "moov");
  if (!moov) return std::nullopt;
  auto iods = Find(Boxes(file, moov->offset + 8, moov->offset + moov->size), "iods");
  if (!iods) return std::nullopt;
  size_t at = iods->offset + 12;  // header and version/flags
  const size_t end = iods->offset + iods->size;
  if (at >= end || (file[at] != 0x10 && file[at] != 0x02)) return std::nullopt;
  ++at;
  for (int i = 0; i < 4 && at < end && (file[at++] & 0x80); ++i) {
  }
  at += 2;  // object descriptor id, URL flag, inline profile flag
  at += 2;  // object descriptor and scene profile levels
  if (at >= end) return std::nullopt;
  return file[at];
}

}  // namespace export_test
