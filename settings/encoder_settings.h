// EncoderSettings: the sixteen fields that say how an encoder encodes. Every encoder holds
// one; the export descriptor's default encoder holds the defaults.
#pragma once

#include <cstdint>

namespace quarn {

struct EncoderSettings {
  int32_t bitRate;        // kbit/s, constant bit rate and fit-to-size
  int32_t reserved1;      // always 1
  int32_t sampleRate;     // output rate in Hz; 0 = the source's rate
  int32_t vbrMode;        // 0 = constant bit rate; 3..10 = quality entry vbrMode - 3
  int32_t codecQuality;   // row of the encoder-quality table (0 Fast, 1 High)
  int32_t aacProfile;     // 5 = HE, anything else LC (4)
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
  void ResetToDefaults() { *this = EncoderSettings{64, 1, 0, 6, 1, 5, 44100, 15500, 0, 0, 1, 0, 0, 0, 0, 0}; }
};

static_assert(sizeof(EncoderSettings) == 16 * sizeof(int32_t));

inline constexpr int32_t kProfileLc = 4;
inline constexpr int32_t kProfileHe = 5;

}  // namespace quarn
