// One stream of the encoder library: the encoder of its own, the filter that halves the rate
// for HE, and the access units the encoder has made and the caller not yet taken.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "aacenc/rate_control.h"
#include "aacenc/stream_settings.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVAudioFifo;
struct SwrContext;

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
  /// `*byteCount` (0 while the encoder holds its output back). False when the stream is closed
  /// or the encoder fails; `*byteCount` is then 0.
  bool EncodeFrame(const int16_t* pcm, uint8_t* out, uint32_t* byteCount);

  /// Frees the encoder; later frames are refused.
  void Close();

  const StreamSettings& settings() const { return settings_; }

 private:
  struct PacketFree { void operator()(AVPacket* p) const; };
  using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

  explicit EncoderStream(const StreamSettings& settings) : settings_(settings) {}
  bool Open();
  bool Convert(const int16_t* pcm);
  bool SendFrames();
  bool ReceivePackets();

  StreamSettings settings_;
  AVCodecContext* codec_ = nullptr;
  SwrContext* converter_ = nullptr;  // 16-bit interleaved to float planes, halving for HE
  AVAudioFifo* pending_ = nullptr;   // core samples not yet handed to the encoder
  AVFrame* frame_ = nullptr;
  std::vector<float> converted_;     // one call's core samples, plane after plane
  std::deque<PacketPtr> ready_;      // access units made, in order
  std::optional<ConstantRateControl> rate_;  // constant bit rate only
  int64_t nextPts_ = 0;
  bool firstFrame_ = true;
};

}  // namespace aacenc
