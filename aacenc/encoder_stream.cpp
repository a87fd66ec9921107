#include "aacenc/encoder_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "aacenc/channel_order.h"
#include "aacenc/fill_padding.h"
#include "aacenc/vbr_levels.h"
#include "aacenc/aacenc32.h"

namespace aacenc {
namespace {

// The library writes no log: the encoder's and the converter's messages are pushed below
// the level that is printed, for these contexts only.
constexpr int kQuietLogOffset = AV_LOG_TRACE;

/// The largest access unit a stream of this many channels may hand out.
uint32_t MaxAccessUnitBytes(int32_t channels) {
  return std::min<uint32_t>(kAacEncMaxAccessUnitBytes, static_cast<uint32_t>(channels) * kMaxBitsPerChannelFrame / 8);
}

}  // namespace

void EncoderStream::PacketFree::operator()(AVPacket* p) const { av_packet_free(&p); }

std::unique_ptr<EncoderStream> EncoderStream::Create(const StreamSettings& settings) {
  std::unique_ptr<EncoderStream> stream(new EncoderStream(settings));
  if (!stream->Open()) return nullptr;
  return stream;
}

EncoderStream::~EncoderStream() { Close(); }

bool EncoderStream::Open() {
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  if (codec == nullptr) return false;
  codec_ = avcodec_alloc_context3(codec);
  if (codec_ == nullptr) return false;
  codec_->log_level_offset = kQuietLogOffset;
  codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
  codec_->sample_rate = settings_.coreRate();
  codec_->time_base = AVRational{1, settings_.coreRate()};
  const ChannelOrder& order = ChannelOrderFor(settings_.channels);
  if (av_channel_layout_from_mask(&codec_->ch_layout, order.layoutMask) < 0) return false;

  if (settings_.vbrLevel >= 0) {
    codec_->flags |= AV_CODEC_FLAG_QSCALE;
    const float quality = VbrQuality(settings_.he, settings_.vbrLevel, settings_.thoroughCoder);
    codec_->global_quality = static_cast<int>(std::lround(quality * FF_QP2LAMBDA));
  } else {
    rate_.emplace(settings_.bitRate, settings_.coreRate(), MaxBitRate(settings_.coreRate(), settings_.channels));
    codec_->bit_rate = rate_->OpeningRequest();
  }
  codec_->cutoff = settings_.cutoff;
  if (av_opt_set(codec_->priv_data, "aac_coder", settings_.thoroughCoder ? "twoloop" : "fast", 0) < 0 ||
      av_opt_set_int(codec_->priv_data, "aac_pns", settings_.pns ? 1 : 0, 0) < 0) {
    return false;
  }
  if (avcodec_open2(codec_, codec, nullptr) < 0 || codec_->frame_size != kCoreFrameSamples) return false;

  frame_ = av_frame_alloc();
  if (frame_ == nullptr) return false;
  frame_->nb_samples = kCoreFrameSamples;
  frame_->format = AV_SAMPLE_FMT_FLTP;
  frame_->sample_rate = settings_.coreRate();
  if (av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout) < 0 || av_frame_get_buffer(frame_, 0) < 0) {
    return false;
  }

  // Same layout on both sides, so the converter never mixes channels; it only changes the
  // sample format and, for HE, halves the rate behind its anti-alias filter.
  AVChannelLayout layout;
  av_channel_layout_default(&layout, settings_.channels);
  int ret = swr_alloc_set_opts2(&converter_, &layout, AV_SAMPLE_FMT_FLTP, settings_.coreRate(), &layout,
                                AV_SAMPLE_FMT_S16, settings_.outputRate, kQuietLogOffset, nullptr);
  av_channel_layout_uninit(&layout);
  if (ret < 0 || swr_init(converter_) < 0) return false;

  pending_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings_.channels, 2 * kCoreFrameSamples);
  return pending_ != nullptr;
}

bool EncoderStream::Convert(const int16_t* pcm) {
  const int capacity = swr_get_out_samples(converter_, settings_.frameSamples());
  if (capacity <= 0) return false;
  const size_t planeSize = static_cast<size_t>(capacity);
  converted_.resize(planeSize * static_cast<size_t>(settings_.channels));

  // Frame channel k lands in the plane of its place in the encoder's layout.
  const ChannelOrder& order = ChannelOrderFor(settings_.channels);
  void* byLayout[8] = {};
  uint8_t* byFrameChannel[8] = {};
  for (int k = 0; k < settings_.channels; ++k) byLayout[k] = converted_.data() + planeSize * static_cast<size_t>(k);
  for (int k = 0; k < settings_.channels; ++k) byFrameChannel[k] = static_cast<uint8_t*>(byLayout[order.layoutIndex[k]]);

  const uint8_t* in = reinterpret_cast<const uint8_t*>(pcm);
  int made = swr_convert(converter_, byFrameChannel, capacity, &in, settings_.frameSamples());
  if (made < 0) return false;

  // The filter holds back a few samples at first; leading silence completes the first core
  // frame so that every stream hands out its first access unit on the same call.
  if (firstFrame_ && made < kCoreFrameSamples) {
    std::vector<float> silence(static_cast<size_t>(kCoreFrameSamples - made), 0.0f);
    void* silent[8] = {};
    for (int k = 0; k < settings_.channels; ++k) silent[k] = silence.data();
    if (av_audio_fifo_write(pending_, silent, kCoreFrameSamples - made) < 0) return false;
  }
  firstFrame_ = false;
  return av_audio_fifo_write(pending_, byLayout, made) == made;
}

bool EncoderStream::SendFrames() {
  while (av_audio_fifo_size(pending_) >= kCoreFrameSamples) {
    if (av_frame_make_writable(frame_) < 0) return false;
    if (av_audio_fifo_read(pending_, reinterpret_cast<void**>(frame_->data), kCoreFrameSamples) != kCoreFrameSamples) {
      return false;
    }
    frame_->pts = nextPts_;
    nextPts_ += kCoreFrameSamples;
    if (rate_) codec_->bit_rate = rate_->NextRequest();
    int ret = avcodec_send_frame(codec_, frame_);
    if (ret == AVERROR(EAGAIN)) {
      if (!ReceivePackets()) return false;
      ret = avcodec_send_frame(codec_, frame_);
    }
    if (ret < 0 || !ReceivePackets()) return false;
  }
  return true;
}

bool EncoderStream::ReceivePackets() {
  for (;;) {
    PacketPtr packet(av_packet_alloc());
    if (!packet) return false;
    int ret = avcodec_receive_packet(codec_, packet.get());
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
    if (ret < 0) return false;
    ready_.push_back(std::move(packet));
  }
}

bool EncoderStream::EncodeFrame(const int16_t* pcm, uint8_t* out, uint32_t* byteCount) {
  *byteCount = 0;
  if (codec_ == nullptr) return false;
  if (!Convert(pcm) || !SendFrames()) return false;
  if (ready_.empty()) return true;
  PacketPtr packet = std::move(ready_.front());
  ready_.pop_front();
  if (packet->size < 0 || static_cast<uint32_t>(packet->size) > kAacEncMaxAccessUnitBytes) return false;
  std::memcpy(out, packet->data, static_cast<size_t>(packet->size));
  uint32_t size = static_cast<uint32_t>(packet->size);
  if (rate_) {
    size = PadAccessUnit(out, size, MaxAccessUnitBytes(settings_.channels), rate_->FillBytesFor(size));
    rate_->Account(size);
  }
  *byteCount = size;
  return true;
}

void EncoderStream::Close() {
  ready_.clear();
  av_audio_fifo_free(pending_);
  pending_ = nullptr;
  swr_free(&converter_);
  av_frame_free(&frame_);
  avcodec_free_context(&codec_);
}

}  // namespace aacenc
