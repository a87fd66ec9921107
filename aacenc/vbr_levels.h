// The eight variable-bit-rate levels: for each profile, the encoder's own variable mode where
// one puts the average stereo rate of recorded music into the range the level promises, and
// a calibrated constant rate where none does. A table of data only, so that whoever shows the
// levels says what each does.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace aacenc {

struct VbrLevel {
  int32_t encoderMode;        // the encoder's variable mode 1 to 5, or 0 for a constant rate
  int32_t bitRatePerChannel;  // bit/s per channel when encoderMode is 0
  int32_t bandwidth;          // Hz of the LC core a variable mode is held to, 0 its own choice
};

// The promises, stereo kbit/s: LC levels 2 to 7: 90-100, 100-120, 110-150, 140-190, 160-250,
// 250-300; HE levels 0, 1, 3: 30-40, 40-50, 50-70; the other levels lie between their
// neighbours. Beside each: the stereo average and standard deviation over 27 recorded tracks
// (30 s of each track of the drascula-music soundtrack that long, afterburner on), at 44100 Hz
// (LC Tape at 24000, Radio at 32000, as the settings dialog gives them), the average on the
// quality bench's three tracks, and digital silence. Modes 1 and 2 are tuned for the lowest
// rates; LC mode 1 (Radio) and HE mode 2 (Streaming) coded worse than a constant rate at the
// same average (bench/quality_bench: log-spectral distance 39% and 4% higher), so the levels
// use modes 3 to 5, LC Streaming's held to a 20 kHz band to reach its range. The variable modes
// reach no rate above about 165 kbit/s (LC mode 5, whatever its band) nor below about
// 60 kbit/s with SBR, so those levels keep a constant rate; LC mode 5 averages 164 but is
// Extreme's, and would put Audiophile at the bottom edge of its range.
inline constexpr std::array<VbrLevel, 8> kLcLevels = {{
    //                    27 tracks  sd   bench  silence
    {3, 0, 0},       // Tape          71.6  6.6   71.9   1.5
    {3, 0, 0},       // Radio         90.2  7.0   90.2   2.0
    {3, 0, 0},       // Internet      94.0  7.4   93.7   2.8  (48000 Hz: 95.2)
    {3, 0, 20000},   // Streaming    102.1  7.7  101.6   2.8  (48000 Hz: 102.0 bench)
    {4, 0, 0},       // Normal       120.9  7.6  125.2   2.8  (48000 Hz: 122.3)
    {5, 0, 0},       // Extreme      163.6 11.0  171.8   2.8  (48000 Hz: 164.7)
    {0, 102500, 0},  // Audiophile   constant 205
    {0, 137500, 0},  // Transcoding  constant 275
}};
inline constexpr std::array<VbrLevel, 8> kHeLevels = {{
    {0, 17500, 0},  // Tape          constant 35
    {0, 22500, 0},  // Radio         constant 45
    {0, 26000, 0},  // Internet      constant 52
    {3, 0, 0},      // Streaming     63.3  5.8   64.1   3.9  (48000 Hz: 67.7)
    {0, 36000, 0},  // Normal        constant 72
    {4, 0, 0},      // Extreme       81.2  7.2   84.7   3.9  (48000 Hz: 86.6)
    {0, 48000, 0},  // Audiophile    constant 96
    {0, 56000, 0},  // Transcoding   constant 112
}};

/// The setting of level 0 to 7 (vbrMode 3 to 10) of LC or of HE.
constexpr const VbrLevel& VbrLevelFor(bool he, int32_t level) {
  const auto& table = he ? kHeLevels : kLcLevels;
  return table[static_cast<size_t>(std::clamp(level, 0, static_cast<int32_t>(table.size()) - 1))];
}

}  // namespace aacenc
