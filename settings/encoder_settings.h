// EncoderSettings: the sixteen fields that say how an encoder encodes. Every encoder holds
// one; the export descriptor's default encoder holds the defaults.
#pragma once

#include <cstdint>

#include "aacenc/aacenc32.h"

namespace quarn {

struct EncoderSettings {
  int32_t bitRate;        // kbit/s, constant bit rate and fit-to-size
  int32_t reserved1;      // always 1
  int32_t sampleRate;     // output rate in Hz; 0 = the source's rate
  int32_t vbrMode;        // 0 = constant bit rate; 3..10 = quality entry vbrMode - 3
  int32_t codecQuality;   // row of the encoder-quality table (0 Fast, 1 High)
  int32_t aacProfile;     // kProfileHe, anything else LC (kProfileLc)
  int32_t maxSampleRate;  // highest output rate the bit-rate limits allow
  int32_t bandwidth;      // Hz; 0 leaves it to the encoder library
  int32_t usePns;
  int32_t hintForStreaming;
  int32_t optimize;
  int32_t downmix;
  int32_t muxIntoVideo;
  int32_t codecQualityAux;  // second column of the encoder-quality row, written at export start
  int32_t exportAac;
  int32_t fitToSize;

  /// The built-in defaults: VBR "Streaming :: Medium", HE, quality High, source rate.
  void ResetToDefaults();
};

static_assert(sizeof(EncoderSettings) == 16 * sizeof(int32_t));

/// aacProfile holds the encoder library's profile argument as it is passed.
inline constexpr int32_t kProfileLc = kAacEncProfileLc;
inline constexpr int32_t kProfileHe = kAacEncProfileHe;

inline void EncoderSettings::ResetToDefaults() {
  *this = EncoderSettings{.bitRate = 64,
                          .reserved1 = 1,
                          .sampleRate = 0,
                          .vbrMode = 6,
                          .codecQuality = 1,
                          .aacProfile = kProfileHe,
                          .maxSampleRate = 44100,
                          .bandwidth = 15500,
                          .usePns = 0,
                          .hintForStreaming = 0,
                          .optimize = 1,
                          .downmix = 0,
                          .muxIntoVideo = 0,
                          .codecQualityAux = 0,
                          .exportAac = 0,
                          .fitToSize = 0};
}

}  // namespace quarn
