// One stream of the encoder library (aacenc/aacenc32.h), from aacStreamOpen32 to
// aacStreamClose32 and aacStreamDestroy32, which the destructor calls.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "aacenc/aacenc32.h"
#include "settings/encoder_settings.h"

namespace quarn {

class LibraryStream {
 public:
  /// Opens a stream for `settings` (output rate, bit rate, mode, profile, bandwidth, PNS, the
  /// quality argument of the encoder-quality table) and `channels`; null when the library
  /// refuses.
  static std::unique_ptr<LibraryStream> Open(const EncoderSettings& settings, uint32_t channels);

  /// Encodes one frame of `sampleCount` interleaved samples into `out` (which holds
  /// kAacEncMaxAccessUnitBytes); returns the bytes of the access unit, 0 for none.
  uint32_t EncodeFrame(const int16_t* pcm, int32_t sampleCount, uint8_t* out);
  /// The next frame carries the SBR header again.
  void ResetSbrHeaders();

 private:
  struct Closer {
    void operator()(AacEncStream* handle) const;
  };
  using Handle = std::unique_ptr<AacEncStream, Closer>;
  explicit LibraryStream(Handle handle) : handle_(std::move(handle)) {}
  Handle handle_;
};

}  // namespace quarn
