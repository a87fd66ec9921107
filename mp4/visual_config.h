// What the MPEG-4 visual decoder configuration tells the ISMA and RTP code.
#pragma once

#include <cstdint>
#include <span>

namespace mp4 {

inline constexpr uint8_t kUnspecifiedProfile = 0xFE;

/// profile_and_level_indication after the visual object sequence start code 00 00 01 B0 of an
/// MPEG-4 visual configuration; kUnspecifiedProfile when there is none.
inline uint8_t Mpeg4VisualProfileLevel(std::span<const uint8_t> c) {
  for (size_t i = 0; i + 4 < c.size(); ++i)
    if (c[i] == 0 && c[i + 1] == 0 && c[i + 2] == 1 && c[i + 3] == 0xB0) return c[i + 4];
  return kUnspecifiedProfile;
}

}  // namespace mp4
