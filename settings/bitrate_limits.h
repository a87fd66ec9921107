// The bit-rate limits table: for an output channel count and a bit rate, the highest output
// sample rate and the bandwidth that the encoder is given for constant-rate LC.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace quarn {

struct BitRateLimit {
  int32_t minBitRate;     // kbit/s: the row applies from this bit rate up to the next row's
  int32_t maxSampleRate;  // Hz
  int32_t bandwidth;      // Hz
};

namespace bitrate_limits {

inline constexpr BitRateLimit kMono[] = {
    {8, 8000, 3500},    {12, 11025, 5000},  {16, 16000, 5500},  {20, 16000, 7500},
    {24, 22050, 8500},  {28, 24000, 10500}, {32, 32000, 12500}, {40, 32000, 13500},
    {56, 44100, 14500}, {64, 44100, 15500}, {80, 44100, 17995}, {96, 44100, 19999},
};

inline constexpr BitRateLimit kStereo[] = {
    {16, 8000, 3400},    {20, 8000, 4000},    {24, 11025, 4500},   {28, 11025, 5000},   {32, 16000, 6000},
    {40, 22050, 7500},   {48, 22050, 8500},   {56, 24000, 10500},  {64, 32000, 12500},  {80, 32000, 13500},
    {96, 32000, 14500},  {112, 44100, 15000}, {128, 44100, 15750}, {144, 44100, 16500}, {160, 44100, 17250},
    {192, 44100, 18250}, {256, 44100, 22050},
};

// For 5 and 6 channels.
inline constexpr BitRateLimit kSurround[] = {
    {40, 8000, 3500},    {48, 11025, 5000},   {64, 16000, 5500},   {80, 16000, 7500},   {96, 22050, 8500},
    {128, 24000, 10500}, {160, 32000, 12500}, {192, 32000, 13500}, {225, 32000, 13500}, {256, 44100, 14500},
    {288, 44100, 14500}, {320, 44100, 15000}, {384, 44100, 16250}, {480, 44100, 19999}, {512, 44100, 22050},
};

}  // namespace bitrate_limits

/// The last row whose minimum does not exceed `bitRate`; nothing below the first row and for
/// channel counts without a table (3, 4, more than 6).
inline std::optional<BitRateLimit> LookUpBitRateLimit(uint32_t channels, int32_t bitRate) {
  std::span<const BitRateLimit> rows;
  if (channels == 1) rows = bitrate_limits::kMono;
  else if (channels == 2) rows = bitrate_limits::kStereo;
  else if (channels == 5 || channels == 6) rows = bitrate_limits::kSurround;
  std::optional<BitRateLimit> found;
  for (const BitRateLimit& row : rows)
    if (row.minBitRate <= bitRate) found = row;
  return found;
}

}  // namespace quarn
