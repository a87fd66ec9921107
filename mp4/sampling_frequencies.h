// The sampling frequencies of MPEG-4 audio (ISO/IEC 14496-3), in the order of their index.
// Header-only, so the encoder library shares the table without linking the MP4 library.
#pragma once

#include <array>
#include <cstdint>

namespace mp4 {

inline constexpr std::array<uint32_t, 13> kSamplingFrequencies = {
    96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

}  // namespace mp4
