#include "import/aac_pcm_stream.h"

#include <neaacdec.h>

#include <cassert>
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace quarn {
namespace {

// A unit's bytes; nothing when it cannot be read, is empty (the decoder is never handed zero
// bytes) or its buffer cannot be had.
std::optional<mp4::Sample> ReadUnit(const mp4::Reader& file, uint32_t track, uint32_t id) {
  try {
    auto sample = file.ReadSample(track, id);
    if (sample && !sample->bytes.empty()) return std::move(*sample);
  } catch (const std::bad_alloc&) {
  }
  return std::nullopt;
}

}  // namespace

PcmLayout LayoutOf(const SourceInfo& source) {
  const PcmFormat& f = source.format;
  PcmLayout layout;
  layout.bytesPerFrame = (f.bitsPerSample / 8) * f.channels;
  layout.totalPcmBytes = source.totalPcmBytes;
  layout.bytesPerSecond = static_cast<uint64_t>(f.channels) * f.bitsPerSample * f.sampleRate / 8;
  layout.durationMs = layout.bytesPerSecond ? layout.totalPcmBytes * 1000 / layout.bytesPerSecond : 0;
  return layout;
}

void AacPcmStream::DecoderCloser::operator()(void* decoder) const { NeAACDecClose(decoder); }

AacPcmStream::AacPcmStream(std::string path, const SourceInfo& source)
    : path_(std::move(path)),
      sampleCount_(source.sampleCount),
      layout_(LayoutOf(source)),
      format_(source.format),
      streamFrameBytes_(layout_.bytesPerFrame) {}

AacPcmStream::~AacPcmStream() = default;

bool AacPcmStream::Open() {
  if (started_) return false;
  nextSampleId_ = 1;
  trimFrames_ = 0;
  bool ok = false;
  try {
    ok = StartDecoding();
  } catch (const std::bad_alloc&) {
  }
  if (!ok) {
    container_.reset();
    decoder_.reset();
  }
  bytePosition_ = 0;
  pendingBytes_ = 0;
  return ok;
}

bool AacPcmStream::StartDecoding() {
  auto file = mp4::Reader::Open(path_);
  decoder_.reset(NeAACDecOpen());
  if (!file || !decoder_) return false;
  container_ = std::move(*file);
  const int32_t track = FindDecodableAudioTrack(*container_);
  const mp4::TrackInfo* t = track == -1 ? nullptr : container_->TrackById(static_cast<uint32_t>(track));
  if (!t || !t->decoderConfig) return false;
  track_ = t->id;
  timeScale_ = t->timeScale;

  // The decoder keeps its default configuration and reports the rate and channel count that
  // the PCM will carry; derived sizes stay the probe's.
  std::vector<uint8_t> config = *t->decoderConfig;
  unsigned long rate = format_.sampleRate;
  unsigned char channels = static_cast<unsigned char>(format_.channels);
  const auto init = static_cast<signed char>(NeAACDecInit2(
      decoder_.get(), config.data(), static_cast<unsigned long>(config.size()), &rate, &channels));
  format_.sampleRate = static_cast<uint32_t>(rate);
  format_.channels = channels;
  if (init < 0) return false;
  if (channels != 0) streamFrameBytes_ = 2u * channels;

  if (sampleCount_ >= 1) {
    auto first = ReadUnit(*container_, track_, 1);
    nextSampleId_ = 2;
    if (first) {
      NeAACDecFrameInfo frame{};
      NeAACDecDecode(decoder_.get(), &frame, first->bytes.data(),
                     static_cast<unsigned long>(first->bytes.size()));
      // The decoded unit tells the layout the PCM carries, which set-up may not: set-up
      // counts channel configuration 7 as 7 channels, decoding gives 8.
      if (frame.error == 0 && frame.channels != 0 && frame.samplerate != 0) {
        format_.sampleRate = static_cast<uint32_t>(frame.samplerate);
        format_.channels = frame.channels;
        streamFrameBytes_ = 2u * frame.channels;
      }
    }
  }
  started_ = true;
  return true;
}

bool AacPcmStream::Close() {
  if (!started_) return false;
  decoder_.reset();
  container_.reset();
  started_ = false;
  return true;
}

bool AacPcmStream::DecodeNextUnit() {
  if (nextSampleId_ > sampleCount_) return false;
  const uint32_t id = nextSampleId_++;
  const uint64_t trimFrames = std::exchange(trimFrames_, 0);
  pendingBytes_ = 0;
  pendingOffset_ = 0;

  auto sample = ReadUnit(*container_, track_, id);
  if (!sample) return true;
  NeAACDecFrameInfo frame{};
  const auto* pcm = static_cast<const uint8_t*>(NeAACDecDecode(
      decoder_.get(), &frame, sample->bytes.data(), static_cast<unsigned long>(sample->bytes.size())));
  if (!pcm || frame.error != 0 || frame.samples == 0 || frame.channels == 0) return true;
  // The decoder's first output after a start is never delivered.
  if (id == 1) return true;

  const uint32_t frameBytes = 2u * frame.channels;
  const uint64_t decoded = frame.samples / frame.channels;
  // The unit's span in frames of the decoded stream: its end minus its start, each converted
  // as the probe converts the track's duration, so that the units add up to the probe's total
  // whatever the time scale (a decoder that upsamples, a track with a scale of its own).
  const auto rate = static_cast<uint32_t>(frame.samplerate);
  const uint64_t span = UnitsToFrames(sample->startTime + sample->duration, timeScale_, rate) -
                        UnitsToFrames(sample->startTime, timeScale_, rate);
  // A span within one tick of the time scale of the decoded length is that scale's rounding,
  // and the whole unit is delivered: honouring it would drop frames inside the audio. A
  // shorter one (the end of the track) cuts the unit.
  const uint64_t tick =
      timeScale_ == rate || timeScale_ == 0 ? 0 : (static_cast<uint64_t>(rate) + timeScale_ - 1) / timeScale_;
  const uint64_t frames = span + tick >= decoded ? decoded : span;
  // The trim never reaches past the unit: a target beyond its end delivers none of it.
  const uint64_t skip = std::min(trimFrames, frames);
  const uint64_t deliver = std::min<uint64_t>(frames - skip, kPcmBufferBytes / frameBytes);
  std::memcpy(pcmBuffer_.data(), pcm + skip * frameBytes, deliver * frameBytes);
  streamFrameBytes_ = frameBytes;
  pendingBytes_ = static_cast<uint32_t>(deliver * frameBytes);
  bytePosition_ += pendingBytes_;
  return true;
}

AacPcmStream::ReadResult AacPcmStream::Read(uint8_t* buffer, uint32_t size, uint32_t& bytesRead) {
  while (pendingBytes_ == 0 && started_ && DecodeNextUnit()) {
  }
  if (pendingBytes_ > 0) {
    const uint32_t n = pendingBytes_ <= size ? pendingBytes_ : size - size % streamFrameBytes_;
    std::memcpy(buffer, pcmBuffer_.data() + pendingOffset_, n);
    pendingOffset_ += n;
    pendingBytes_ -= n;
    bytesRead = n;
    return ReadResult::Delivered;
  }

  // No access unit left. The decoded stream can outrun totalPcmBytes (a decoder with more
  // channels or a higher rate than the probe's, a time scale below the rate); that is the
  // end, never a fill.
  const uint64_t total = layout_.totalPcmBytes;
  const uint64_t remaining = bytePosition_ < total ? total - bytePosition_ : 0;
  if (remaining >= streamFrameBytes_ && remaining < layout_.bytesPerSecond) {
    const uint64_t room = std::min<uint64_t>(remaining, size);
    const uint32_t n = static_cast<uint32_t>(room - room % streamFrameBytes_);
    std::memset(buffer, 0, n);
    bytePosition_ += n;
    bytesRead = n;
    return ReadResult::Delivered;
  }
  return ReadResult::Ended;
}

void AacPcmStream::Seek(uint64_t frame) {
  pendingBytes_ = 0;
  const uint64_t total = layout_.totalPcmBytes;
  uint64_t target;
  if (__builtin_mul_overflow(frame, layout_.bytesPerFrame, &target) || target >= total)
    target = total > 0 ? total - 1 : 0;
  bytePosition_ = target;
  if (!started_) return;

  // The unit that holds the target time, or the last one when none does.
  const mp4::TrackInfo* track = container_->TrackById(track_);
  assert(track && "a started stream keeps the track it chose");
  const uint32_t count = track->sampleCount;
  uint32_t id = container_->SampleIdFromTime(track_, FramesToUnits(frame, timeScale_, format_.sampleRate));
  if (id == 0 || id > count) id = count;
  const auto start = container_->SampleTime(track_, id);
  // Past the last unit the offset exceeds the unit; decoding clamps it to the unit's length.
  const uint64_t unitStart = start ? UnitsToFrames(*start, timeScale_, format_.sampleRate) : 0;
  trimFrames_ = frame > unitStart ? frame - unitStart : 0;
  nextSampleId_ = id;
  NeAACDecPostSeekReset(decoder_.get(), static_cast<long>(id));
}

}  // namespace quarn
