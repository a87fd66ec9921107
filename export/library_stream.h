// One stream of the encoder library (aacenc/aacenc32.h), from aacStreamOpen32 to
// aacStreamClose32 and aacStreamDestroy32, which the destructor calls. The stream holds the
// library it was opened from, so the library stays loaded exactly while streams use it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "contract/interfaces.h"
#include "export/encoder_library.h"
#include "settings/encoder_settings.h"

namespace quarn {

class LibraryStream {
 public:
  /// Binds the library and opens a stream for `settings` (output rate, bit rate, mode,
  /// profile, bandwidth, PNS, the quality argument of the encoder-quality table) and
  /// `channels`. Null with a status through `status`: the system's error and the library's
  /// name when it cannot be bound, kSystemErrorLibraryRefused when it refuses the stream.
  /// A constant `bitRateBps` above 0 is asked for in place of `settings.bitRate`.
  static std::unique_ptr<LibraryStream> Open(const EncoderSettings& settings, uint32_t channels,
                                             IStatus** status, int32_t bitRateBps = 0);
  ~LibraryStream();
  LibraryStream(const LibraryStream&) = delete;
  LibraryStream& operator=(const LibraryStream&) = delete;

  /// Encodes one frame of `sampleCount` interleaved samples into `out` (which holds
  /// kAacEncMaxAccessUnitBytes); returns the bytes of the access unit, 0 for none.
  uint32_t EncodeFrame(const int16_t* pcm, int32_t sampleCount, uint8_t* out);
  /// The next frame carries the SBR header again.
  void ResetSbrHeaders();
  /// The file of the library the stream runs in.
  const std::string& LibraryPath() const { return library_.Path(); }

 private:
  LibraryStream(EncoderLibrary library, AacEncStream* handle)
      : library_(std::move(library)), handle_(handle) {}
  EncoderLibrary library_;
  AacEncStream* handle_;
};

}  // namespace quarn
