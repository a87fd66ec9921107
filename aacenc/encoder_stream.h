// One stream of the encoder library: the encoder of its own, the samples it has not taken
// yet, and what keeps a constant rate on its rate.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "aacenc/rate_control.h"
#include "aacenc/stream_settings.h"

struct AACENCODER;

namespace aacenc {

class EncoderStream {
 public:
  /// A stream for these settings, or null when the encoder cannot be set up for them.
  static std::unique_ptr<EncoderStream> Create(const StreamSettings& settings);
  ~EncoderStream();
  EncoderStream(const EncoderStream&) = delete;
  EncoderStream& operator=(const EncoderStream&) = delete;

  /// Encodes one frame of settings().frameSamples() interleaved samples per channel and moves
  /// at most one access unit into `out` (room for kAacEncMaxAccessUnitBytes), its length into
  /// `*byteCount` (0 on the first call). False when the stream is closed or the encoder
  /// fails; `*byteCount` is then 0.
  bool EncodeFrame(const int16_t* pcm, uint8_t* out, uint32_t* byteCount);

  /// The next access unit carries the SBR header (HE; nothing to do for LC).
  void RequestSbrHeader() { sbrHeaderRequested_ = settings_.he; }

  /// Frees the encoder; later frames are refused.
  void Close();

  const StreamSettings& settings() const { return settings_; }

 private:
  struct EncoderClose {
    void operator()(AACENCODER* encoder) const;
  };

  explicit EncoderStream(const StreamSettings& settings) : settings_(settings) {}
  bool Open();
  /// Hands the encoder what it has not taken yet; true with the unit's size in `*bytes`.
  bool EncodeUnit(uint8_t* out, uint32_t* bytes);

  StreamSettings settings_;
  std::unique_ptr<AACENCODER, EncoderClose> encoder_;
  std::vector<int16_t> input_;               // in the encoder's channel order, the delay pad first
  std::optional<ConstantRateControl> rate_;  // constant bit rate only
  bool firstFrame_ = true;
  bool sbrHeaderRequested_ = false;
};

}  // namespace aacenc
