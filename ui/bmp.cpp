/*
 * Decodes uncompressed BMP files into RGB bytes and scales such images to a dialog's base units.
 * DecodeBmp validates sizes and offsets before it reads any pixel, and its result has the exact
 * buffer size Resample demands. PictureForUnits works out the target size and leaves the filtering
 * to Resample, which handles each axis separately with weights from AxisTaps. The two report
 * failure differently: DecodeBmp returns no value, Resample an image of 0 x 0.
 */
#include "ui/bmp.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

constexpr int kMaxSide = 4096;

uint32_t U32(std::span<const uint8_t> b, size_t at) {
  // Little-endian. The top byte is widened to unsigned before the shift, since as an int a value
  // of 0x80 or more would reach the sign bit. The caller ensures that four bytes exist at this
  // position.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint16_t U16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

struct Tap {
  int index;
  float weight;
};

// For each output position along one axis, the source positions it takes and their weights.
std::vector<std::vector<Tap>> AxisTaps(int from, int to) {
  const double step = static_cast<double>(from) / to;
  // Shrinking widens the tent so no source pixel is skipped; enlarging keeps it at 1 so neighbours
  // still blend.
  const double radius = std::max(1.0, step);
  std::vector<std::vector<Tap>> taps(static_cast<size_t>(to));
  for (int o = 0; o < to; ++o) {
    // Lines up pixel centres: going from 4 to 2, output 0 is centred at 0.5 and takes sources -1
    // to 2 with weights 0.25, 0.75, 0.75, 0.25.
    const double centre = (o + 0.5) * step - 0.5;
    float total = 0;
    for (int i = static_cast<int>(std::floor(centre - radius)) + 1; i < centre + radius; ++i) {
      const auto weight = static_cast<float>(1.0 - std::abs(i - centre) / radius);
      if (weight <= 0) continue;
      // Positions past an edge repeat the edge pixel, so one index can occur twice in a list.
      taps[o].push_back(Tap{std::clamp(i, 0, from - 1), weight});
      total += weight;
    }
    // Weights must sum to 1, or flat areas would change brightness.
    for (Tap& t : taps[o]) t.weight /= total;
  }
  return taps;
}

}  // namespace

RgbImage Resample(const RgbImage& image, int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || image.width <= 0 ||
      image.height <= 0 || image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3)
    return {};
  const auto across = AxisTaps(image.width, width), down = AxisTaps(image.height, height);
  // Rows first, into floats, then columns.
  std::vector<float> rows(static_cast<size_t>(width) * image.height * 3);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < width; ++x)
      for (const Tap& t : across[x])
        for (int c = 0; c < 3; ++c)
          rows[(static_cast<size_t>(y) * width + x) * 3 + c] +=
              t.weight * image.rgb[(static_cast<size_t>(y) * image.width + t.index) * 3 + c];
  RgbImage out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        float sum = 0;
        for (const Tap& t : down[y])
          sum += t.weight * rows[(static_cast<size_t>(t.index) * width + x) * 3 + c];
        // The only rounding step; the row pass keeps fractions.
        out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
            static_cast<uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
      }
  return out;
}

RgbImage PictureForUnits(const RgbImage& image, BaseUnits units) {
  const BaseUnits drawnFor = BaseUnitsOf(Font{{}, 8});
  const auto width =
      static_cast<int>(std::lround(static_cast<double>(image.width) * units.baseX / drawnFor.baseX));
  const auto height =
      static_cast<int>(std::lround(static_cast<double>(image.height) * units.baseY / drawnFor.baseY));
  // A side that rounds to 0 or exceeds kMaxSide yields Resample's empty image.
  if (width == image.width && height == image.height) return image;
  return Resample(image, width, height);
}

std::optional<RgbImage> DecodeBmp(std::span<const uint8_t> file) {
  // File header (14 bytes) and at least the 40-byte info header.
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return std::nullopt;
  uint32_t offset = U32(file, 10);
  uint32_t infoSize = U32(file, 14);
  if (infoSize < 40 || infoSize > file.size() - 14) return std::nullopt;
  int32_t width = static_cast<int32_t>(U32(file, 18));
  int32_t height = static_cast<int32_t>(U32(file, 22));
  uint16_t planes = U16(file, 26), bits = U16(file, 28);
  uint32_t compression = U32(file, 30);
  bool topDown = height < 0;
  // INT32_MIN has no positive counterpart, so it becomes 0 and fails the size check below.
  if (topDown) height = height == INT32_MIN ? 0 : -height;
  if (planes != 1 || (bits != 24 && bits != 32) || compression != 0) return std::nullopt;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return std::nullopt;
  size_t bytesPerPixel = bits / 8;
  // Rows are padded to multiples of 4 bytes: 5 pixels at 24 bits take 15, stored as 16.
  size_t stride = (static_cast<size_t>(width) * bytesPerPixel + 3) & ~size_t{3};
  // Testing the offset first keeps the subtraction from wrapping.
  if (offset > file.size() || stride * static_cast<size_t>(height) > file.size() - offset)
    return std::nullopt;
  RgbImage image;
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    size_t row = offset + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &file[row + x * bytesPerPixel];
      uint8_t* out = &image.rgb[(static_cast<size_t>(y) * width + x) * 3];
      // The file stores blue, green, red; a fourth byte is ignored.
      out[0] = p[2];
      out[1] = p[1];
      out[2] = p[0];
    }
  }
  return image;
}

}  // namespace ui
