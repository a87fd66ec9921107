// Internal: decoding the uncompressed 24- and 32-bit BMP files that picture controls show.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ui {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // top row first, 3 bytes a pixel
};

/// Decodes a BMP file; nothing when it is damaged or of a kind not handled here.
std::optional<RgbImage> DecodeBmp(std::span<const uint8_t> file);

}  // namespace ui
