// Fit-to-size: the constant rate the encoder library is asked for so that the finished MPEG-4
// file, with everything it holds around the audio, comes to at most the size the settings
// dialog was given. The settings record keeps the rate the dialog derived; only the library's
// stream runs at this one.
#pragma once

#include <cstdint>

namespace quarn {

struct FitRequest {
  uint64_t targetBytes = 0;   // what the file may take
  uint64_t sampleFrames = 0;  // the source's length at the output rate
  uint32_t sampleRate = 0;    // output rate, Hz
  uint32_t frameSamples = 0;  // per access unit, at the output rate
  bool hint = false;          // a hint track is added
  uint32_t tags = 0;          // tag texts written
  uint64_t tagBytes = 0;      // their bytes
};

/// The bytes the file holds besides the access units, for `units` access units of
/// `unitBytes` on average: the movie's tables, tags, the ISMA description and the hint track.
uint64_t ContainerBytes(const FitRequest& r, uint64_t units, double unitBytes);

/// The constant rate in bit/s whose file fits `r.targetBytes`, or 0 when no length is known.
int32_t FitBitRate(const FitRequest& r);

}  // namespace quarn
