#include "aacenc/encoder_stream.h"

#include <fdk-aac/aacenc_lib.h>

#include <algorithm>
#include <utility>

#include "aacenc/aacenc32.h"
#include "aacenc/channel_order.h"
#include "aacenc/fill_padding.h"
#include "aacenc/vbr_levels.h"

namespace aacenc {
namespace {

// The exporter's frame timing wants the units handed out to decode one frame late for LC
// (the unit of call k to the frame of call k - 2) and 1.75 frames late for HE (its third unit
// gets 512 samples of time). The encoder's own delay, as FAAD2 decodes its units, is larger
// by a frame or less; its first unit is dropped and the stream starts with the silence that
// makes up the rest.
constexpr int32_t kLcEncoderDelay = 2048;
constexpr int32_t kHeEncoderDelay = 5057;
constexpr int32_t kLcTimingDelay = 1024;
constexpr int32_t kHeTimingDelay = 3584;

constexpr int32_t kTransportRaw = 0;       // TT_MP4_RAW: access units, no header
constexpr int32_t kSignalingImplicit = 0;  // the exporter writes the configuration itself
constexpr int32_t kAotLc = 2, kAotHe = 5;
// The MPEG-2 object type codes the same access units without perceptual noise substitution.
constexpr int32_t kAotLcNoPns = 129;

/// Samples per channel of silence the stream starts with.
int32_t DelayPad(const StreamSettings& s) {
  return s.he ? kHeTimingDelay + s.frameSamples() - kHeEncoderDelay
              : kLcTimingDelay + s.frameSamples() - kLcEncoderDelay;
}

/// The largest access unit a stream of this many channels may hand out.
uint32_t MaxAccessUnitBytes(int32_t channels) {
  return std::min<uint32_t>(kAacEncMaxAccessUnitBytes,
                            static_cast<uint32_t>(channels) * kAacEncMaxBitsPerChannelFrame / 8);
}

}  // namespace

void EncoderStream::EncoderClose::operator()(AACENCODER* encoder) const { aacEncClose(&encoder); }

std::unique_ptr<EncoderStream> EncoderStream::Create(const StreamSettings& settings) {
  std::unique_ptr<EncoderStream> stream(new EncoderStream(settings));
  if (!stream->Open()) return nullptr;
  return stream;
}

EncoderStream::~EncoderStream() { Close(); }

bool EncoderStream::Open() {
  const StreamSettings& s = settings_;
  HANDLE_AACENCODER handle = nullptr;
  if (aacEncOpen(&handle, 0, static_cast<UINT>(s.channels)) != AACENC_OK) return false;
  encoder_.reset(handle);

  // With SBR the encoder uses no noise substitution anyway.
  const int32_t aot = s.he ? kAotHe : (s.pns ? kAotLc : kAotLcNoPns);
  int32_t bitRateMode = 0, bitRate = s.bitRateBps, bandwidth = s.bandwidth;
  if (s.vbrLevel >= 0) {
    const VbrLevel& level = VbrLevelFor(s.he, s.vbrLevel);
    bitRateMode = level.encoderMode;
    bitRate = level.bitRatePerChannel * s.channels;
    // A band asked for wins over the level's; neither reaches above half the rate.
    if (bandwidth == 0 && !s.he) bandwidth = std::min(level.bandwidth, s.outputRate / 2);
  }
  struct Param {
    AACENC_PARAM id;
    int64_t value;
  };
  const Param params[] = {
      {AACENC_AOT, aot},
      {AACENC_SAMPLERATE, s.outputRate},
      {AACENC_CHANNELMODE, ChannelOrderFor(s.channels).encoderMode},
      {AACENC_CHANNELORDER, 0},  // the AAC element order
      {AACENC_TRANSMUX, kTransportRaw},
      {AACENC_SIGNALING_MODE, kSignalingImplicit},
      {AACENC_AFTERBURNER, s.afterburner ? 1 : 0},
      {AACENC_BITRATEMODE, bitRateMode},
  };
  for (const Param& p : params) {
    if (aacEncoder_SetParam(handle, p.id, static_cast<UINT>(p.value)) != AACENC_OK) return false;
  }
  // A variable mode picks its own rate.
  if (bitRateMode == 0 &&
      aacEncoder_SetParam(handle, AACENC_BITRATE, static_cast<UINT>(bitRate)) != AACENC_OK) {
    return false;
  }
  if (bandwidth > 0 &&
      aacEncoder_SetParam(handle, AACENC_BANDWIDTH, static_cast<UINT>(bandwidth)) != AACENC_OK) {
    return false;
  }
  if (aacEncEncode(handle, nullptr, nullptr, nullptr, nullptr) != AACENC_OK) return false;
  AACENC_InfoStruct info{};
  if (aacEncInfo(handle, &info) != AACENC_OK || info.frameLength != static_cast<UINT>(s.frameSamples()))
    return false;
  if (bitRateMode == 0) rate_.emplace(bitRate, s.coreRate());

  const size_t values = static_cast<size_t>(s.frameSamples()) * static_cast<size_t>(s.channels);
  input_.reserve(static_cast<size_t>(DelayPad(s)) * static_cast<size_t>(s.channels) + 2 * values);
  input_.assign(static_cast<size_t>(DelayPad(s)) * static_cast<size_t>(s.channels), 0);
  return true;
}

bool EncoderStream::EncodeUnit(uint8_t* out, uint32_t* bytes) {
  *bytes = 0;
  void* inBuffer = input_.data();
  INT inId = IN_AUDIO_DATA, inSize = static_cast<INT>(input_.size() * sizeof(int16_t)),
      inElement = sizeof(int16_t);
  void* outBuffer = out;
  INT outId = OUT_BITSTREAM_DATA, outSize = static_cast<INT>(kAacEncMaxAccessUnitBytes), outElement = 1;
  const AACENC_BufDesc in{1, &inBuffer, &inId, &inSize, &inElement};
  const AACENC_BufDesc outDesc{1, &outBuffer, &outId, &outSize, &outElement};
  const AACENC_InArgs args{static_cast<INT>(input_.size()), 0};
  AACENC_OutArgs result{};
  if (aacEncEncode(encoder_.get(), &in, &outDesc, &args, &result) != AACENC_OK) return false;
  if (result.numInSamples < 0 || static_cast<size_t>(result.numInSamples) > input_.size() ||
      result.numOutBytes < 0 || static_cast<uint32_t>(result.numOutBytes) > kAacEncMaxAccessUnitBytes) {
    return false;
  }
  input_.erase(input_.begin(), input_.begin() + result.numInSamples);
  *bytes = static_cast<uint32_t>(result.numOutBytes);
  return true;
}

bool EncoderStream::EncodeFrame(const int16_t* pcm, uint8_t* out, uint32_t* byteCount) {
  *byteCount = 0;
  if (!encoder_) return false;
  // Frame channel k goes to the encoder's channel of its element.
  const ChannelOrder& order = ChannelOrderFor(settings_.channels);
  const size_t channels = static_cast<size_t>(settings_.channels);
  const size_t start = input_.size();
  input_.resize(start + static_cast<size_t>(settings_.frameSamples()) * channels);
  for (size_t n = 0; n < static_cast<size_t>(settings_.frameSamples()); ++n) {
    for (size_t k = 0; k < channels; ++k)
      input_[start + n * channels + static_cast<size_t>(order.elementIndex[k])] = pcm[n * channels + k];
  }

  if (std::exchange(sbrHeaderRequested_, false) &&
      aacEncoder_SetParam(encoder_.get(), AACENC_CONTROL_STATE, AACENC_INIT_CONFIG) != AACENC_OK) {
    return false;
  }
  uint32_t size = 0;
  if (!EncodeUnit(out, &size)) return false;
  if (std::exchange(firstFrame_, false)) return true;  // the unit that holds only the delay pad
  if (rate_) {
    size = PadAccessUnit(out, size, MaxAccessUnitBytes(settings_.channels), rate_->FillBytesFor(size));
    rate_->Account(size);
  }
  *byteCount = size;
  return true;
}

void EncoderStream::Close() { encoder_.reset(); }

}  // namespace aacenc
