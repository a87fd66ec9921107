// The five functions of the library. Each one checks its arguments, refuses what it cannot
// do with 0, and lets nothing thrown inside escape to the caller.
#include <memory>
#include <new>

#include "aacenc/encoder_stream.h"
#include "aacenc/stream_settings.h"
#include "aacenc/aacenc32.h"

// Holds the one EncoderStream behind a C handle. Open hands out a handle only once `encoder` is
// set, and closing frees just the codec inside it, so the other calls use `encoder` without a null
// check.
struct AacEncStream {
  std::unique_ptr<aacenc::EncoderStream> encoder;
};

extern "C" {

AacEncStream* aacStreamOpen32(int32_t, int32_t, int32_t sampleRate, int32_t bitRate, int32_t channels,
                              int32_t, int32_t vbrMode, int32_t profile, int32_t, int32_t bandwidth,
                              int32_t usePns, int32_t quality, int32_t bitRateRemainder, int32_t,
                              const char* text15, const char* text16, const char* text17,
                              uint32_t contractVersion) {
  if (contractVersion != kAacEncContractVersion) return nullptr;
  if (text15 == nullptr || text16 == nullptr || text17 == nullptr) return nullptr;
  aacenc::OpenArguments args;
  args.sampleRate = sampleRate;
  args.bitRateKbps = bitRate;
  args.bitRateRemainder = bitRateRemainder;
  args.channels = channels;
  args.vbrMode = vbrMode;
  args.profile = profile;
  args.bandwidth = bandwidth;
  args.usePns = usePns;
  args.quality = quality;
  std::optional<aacenc::StreamSettings> settings = aacenc::SettingsFromArguments(args);
  if (!settings) return nullptr;
  try {
    auto stream = std::make_unique<AacEncStream>();
    // Null means the encoder rejected a setting; the local unique_ptr then frees the handle, as it
    // does when an allocation throws.
    stream->encoder = aacenc::EncoderStream::Create(*settings);
    if (!stream->encoder) return nullptr;
    return stream.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int32_t aacStreamEncodeFrame32(AacEncStream* stream, const int16_t* pcm, uint8_t* out, int32_t sampleCount,
                               uint32_t* byteCount) {
  if (byteCount == nullptr) return 0;
  *byteCount = 0;
  if (stream == nullptr || pcm == nullptr || out == nullptr) return 0;
  const aacenc::StreamSettings& settings = stream->encoder->settings();
  // The count spans all channels: stereo needs 2048 for LC and 4096 for HE. EncodeFrame gets no
  // length and reads exactly this many samples from `pcm`.
  if (sampleCount != settings.frameSamples() * settings.channels) return 0;
  try {
    return stream->encoder->EncodeFrame(pcm, out, byteCount) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    *byteCount = 0;
    return 0;
  }
}

int32_t ResetSbrHeaders(AacEncStream* stream) {
  if (stream == nullptr) return 0;
  // Sets a flag that the next frame consumes, so repeated calls before it cause one restart.
  stream->encoder->RequestSbrHeader();
  return 1;
}

int32_t aacStreamClose32(AacEncStream* stream) {
  if (stream == nullptr) return 0;
  // The settings outlive the codec: a later frame still has its count checked, then EncodeFrame
  // refuses it.
  stream->encoder->Close();
  return 1;
}

int32_t aacStreamDestroy32(AacEncStream* stream) {
  if (stream == nullptr) return 0;
  // The EncoderStream destructor calls Close, which does nothing on a stream already closed.
  delete stream;
  return 1;
}

}  // extern "C"
