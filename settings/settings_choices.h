// The choices the settings dialog offers: the bit-rate list and its bounds, which are also the
// size bounds of the size check and the calculator (1 KB per second = 8 kbit/s).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "settings/dialog_numbers.h"

namespace quarn {

/// Entries of the bit-rate list, in kbit/s and list order (388, not 384).
inline constexpr std::array<int32_t, 20> kBitRateChoices = {16, 20,  24,  28,  32,  40,  48,  56,  64,  80,
                                                            96, 112, 128, 160, 192, 224, 256, 320, 388, 448};

inline constexpr int32_t kMinBitRate = kBitRateChoices.front();
inline constexpr int32_t kMaxBitRate = kBitRateChoices.back();
/// What the dialog uses for a bit rate outside the list's bounds.
inline constexpr int32_t kFallbackBitRate = 128;

inline constexpr double kKilobitsPerKilobyte = 8.0;
/// The list's bounds as rates of size growth, in KB per second: 2 and 56.
inline constexpr double kMinKilobytesPerSecond = kMinBitRate / kKilobitsPerKilobyte;
inline constexpr double kMaxKilobytesPerSecond = kMaxBitRate / kKilobitsPerKilobyte;

/// (int)(bit rate x seconds / 8): the KB that a bit rate fills in that time.
inline int32_t SizeForBitRate(int32_t bitRate, double seconds) {
  return TruncToInt(bitRate * seconds / kKilobitsPerKilobyte);
}

/// (int)(ceil(KB / seconds) x 8): the bit rate of a size, rounded up to whole KB per second.
inline int32_t BitRateForSize(int32_t kilobytes, double seconds) {
  return TruncToInt(std::ceil(kilobytes / seconds) * kKilobitsPerKilobyte);
}

/// Above these, perceptual noise substitution cannot help and its box is hidden: a bit rate
/// in kbit/s, and a quality-list entry ("Normal :: High" and higher are above).
inline constexpr int32_t kPnsMaxBitRate = 96;
inline constexpr int kPnsMaxQualityEntry = 3;

/// Quality-list entry i stands for vbrMode i + 3.
inline constexpr int32_t kVbrModeOfFirstQuality = 3;
/// Entries of the quality and encoder-quality lists, as the template fills them.
inline constexpr int kQualityEntries = 8;
inline constexpr int kEncoderQualityEntries = 2;
/// The quality entry the dialog opens with, kept when the records shown are constant-rate.
inline constexpr int kInitialQualityEntry = 4;
/// Profile-list entry 1 is HE, entry 0 LC.
inline constexpr int kHeProfileEntry = 1;

}  // namespace quarn
