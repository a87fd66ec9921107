// Internal: decoding the uncompressed 24- and 32-bit BMP files that picture controls show.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ui/types.h"

namespace ui {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // top row first, 3 bytes a pixel
};

/// Decodes a BMP file; nothing when it is damaged or of a kind not handled here.
std::optional<RgbImage> DecodeBmp(std::span<const uint8_t> file);

/// The image stretched (or shrunk) to width x height with a smooth filter: each output pixel
/// weighs the source pixels under it by a tent as wide as the step between them, at least one
/// source pixel. Empty for a side of 0 or less, or an empty source.
RgbImage Resample(const RgbImage& image, int width, int height);

/// A picture's bitmap as a dialog of these base units shows it. Bitmaps are drawn for the
/// 6 x 13 units of an 8-point face at 96 DPI and scale with the dialog units, as the
/// rectangles of the layout do.
RgbImage PictureForUnits(const RgbImage& image, BaseUnits units);

}  // namespace ui
