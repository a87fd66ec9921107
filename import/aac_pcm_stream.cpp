#include "import/aac_pcm_stream.h"
#include "contract/guarded.h"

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
  return Guarded(nullptr, std::optional<mp4::Sample>(), [&]() -> std::optional<mp4::Sample> {
    auto sample = file.ReadSample(track, id);
    if (sample && !sample->bytes.empty()) return std::move(*sample);
    return std::nullopt;
  });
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
      timeline_(source.timeline),
      damaged_(source.damaged) {}

AacPcmStream::~AacPcmStream() = default;

bool AacPcmStream::Open() {
  if (started_) return false;
  const bool ok = Guarded(nullptr, false, [&] { return StartDecoding(); });
  if (!ok) {
    container_.reset();
    decoder_.reset();
  }
  position_ = 0;
  pendingBytes_ = 0;
  if (ok) Reposition();
  return ok;
}

bool AacPcmStream::NewDecoder(unsigned long& rate, unsigned char& channels) {
  decoder_.reset();  // never two at once
  decoder_.reset(NeAACDecOpen());
  if (!decoder_) return false;
  std::vector<uint8_t> config = config_;  // the decoder takes a mutable buffer
  const auto init = static_cast<signed char>(NeAACDecInit2(
      decoder_.get(), config.data(), static_cast<unsigned long>(config.size()), &rate, &channels));
  return init >= 0;
}

bool AacPcmStream::StartDecoding() {
  auto file = mp4::Reader::Open(path_);
  if (!file) return false;
  container_ = std::move(*file);
  const int32_t track = FindDecodableAudioTrack(*container_);
  const mp4::TrackInfo* t = track == -1 ? nullptr : container_->TrackById(static_cast<uint32_t>(track));
  if (!t || !t->decoderConfig) return false;
  track_ = t->id;
  timeScale_ = t->timeScale;
  config_ = *t->decoderConfig;

  // The decoder keeps its default configuration and reports the rate and channel count that
  // the PCM will carry; derived sizes stay the probe's.
  unsigned long rate = format_.sampleRate;
  unsigned char channels = static_cast<unsigned char>(format_.channels);
  const bool ready = NewDecoder(rate, channels);
  format_.sampleRate = static_cast<uint32_t>(rate);
  if (!ready) return false;

  // The first unit tells the rate the PCM carries, which set-up may not. The channel count
  // stays the probe's: every size and position is counted in its frames.
  sbr_ = false;
  if (auto first = ReadUnit(*container_, track_, 1)) {
    NeAACDecFrameInfo frame{};
    NeAACDecDecode(decoder_.get(), &frame, first->bytes.data(),
                   static_cast<unsigned long>(first->bytes.size()));
    if (frame.error == 0 && 2u * frame.channels == layout_.bytesPerFrame && frame.samplerate != 0) {
      format_.sampleRate = static_cast<uint32_t>(frame.samplerate);
      sbr_ = frame.sbr != NO_SBR;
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

void AacPcmStream::Reposition() {
  pendingBytes_ = 0;
  pendingOffset_ = 0;
  const uint32_t count = sampleCount_;
  // The media frame at the position; inside the leading silence, the first one after it.
  const uint64_t lead = timeline_.lead;
  const uint64_t media = timeline_.start + (position_ > lead ? position_ - lead : 0);
  uint32_t id = container_->SampleIdFromTime(track_, FramesToUnits(media, timeScale_, format_.sampleRate));
  if (id == 0 || id > count) id = count;
  const auto start = container_->SampleTime(track_, id);
  // Past the last unit the offset exceeds the unit; decoding clamps it to the unit's length.
  const uint64_t unitStart = start ? UnitsToFrames(*start, timeScale_, format_.sampleRate) : 0;
  trimFrames_ = media > unitStart ? media - unitStart : 0;
  nextSampleId_ = id;

  // The decoder fed the units before the target's: its state is then what decoding from the
  // start gives there. From the first unit on that takes a fresh decoder, whose first output
  // is its own to drop unless it is the target's; later the pre-roll overwrites what the
  // decoder held, and setting one up again would cost more than a few units. (Noise
  // substitution draws from a random state that only a decode from the start reproduces.)
  const uint32_t preroll = sbr_ ? kPrerollUnitsSbr : kPrerollUnits;
  const uint32_t first = id > preroll ? id - preroll : 1;
  if (first == 1) {
    unsigned long rate = format_.sampleRate;
    unsigned char channels = static_cast<unsigned char>(format_.channels);
    if (!NewDecoder(rate, channels)) {
      nextSampleId_ = count + 1;  // nothing more can be decoded
      return;
    }
    if (id == 1) NeAACDecPostSeekReset(decoder_.get(), 1);
  } else {
    NeAACDecPostSeekReset(decoder_.get(), static_cast<long>(first));
  }
  for (uint32_t unit = first; unit < id; ++unit) {
    if (auto sample = ReadUnit(*container_, track_, unit)) {
      NeAACDecFrameInfo frame{};
      NeAACDecDecode(decoder_.get(), &frame, sample->bytes.data(),
                     static_cast<unsigned long>(sample->bytes.size()));
    }
  }
}

bool AacPcmStream::DecodeNextUnit() {
  if (nextSampleId_ > sampleCount_ || !decoder_) return false;
  const uint32_t id = nextSampleId_++;
  const uint64_t trimFrames = std::exchange(trimFrames_, 0);
  pendingBytes_ = 0;
  pendingOffset_ = 0;

  auto sample = ReadUnit(*container_, track_, id);
  if (!sample) return true;
  NeAACDecFrameInfo frame{};
  const auto* pcm = static_cast<const uint8_t*>(NeAACDecDecode(
      decoder_.get(), &frame, sample->bytes.data(), static_cast<unsigned long>(sample->bytes.size())));
  // A unit of another channel count is damage: delivered, it would break the byte counts.
  const uint32_t frameBytes = 2u * frame.channels;
  if (!pcm || frame.error != 0 || frame.samples == 0 || frameBytes != layout_.bytesPerFrame) return true;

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
  // Nor does delivery pass the timeline's end.
  const uint64_t left = timeline_.length > position_ ? timeline_.length - position_ : 0;
  const uint64_t deliver =
      std::min({frames - skip, left, static_cast<uint64_t>(kPcmBufferBytes / frameBytes)});
  if (deliver == left) nextSampleId_ = sampleCount_ + 1;
  std::memcpy(pcmBuffer_.data(), pcm + skip * frameBytes, deliver * frameBytes);
  pendingBytes_ = static_cast<uint32_t>(deliver * frameBytes);
  position_ += deliver;
  return true;
}

AacPcmStream::ReadResult AacPcmStream::Read(uint8_t* buffer, uint32_t size, uint32_t& bytesRead) {
  const uint32_t frameBytes = layout_.bytesPerFrame;
  if (started_ && pendingBytes_ == 0 && position_ < timeline_.lead) {
    // The leading silence: audio that starts after the movie does.
    const uint64_t n = std::min<uint64_t>(timeline_.lead - position_, size / frameBytes);
    std::memset(buffer, 0, n * frameBytes);
    position_ += n;
    bytesRead = static_cast<uint32_t>(n * frameBytes);
    return ReadResult::Delivered;
  }
  while (pendingBytes_ == 0 && started_ && DecodeNextUnit()) {
  }
  if (pendingBytes_ > 0) {
    const uint32_t n = pendingBytes_ <= size ? pendingBytes_ : size - size % frameBytes;
    std::memcpy(buffer, pcmBuffer_.data() + pendingOffset_, n);
    pendingOffset_ += n;
    pendingBytes_ -= n;
    bytesRead = n;
    return ReadResult::Delivered;
  }

  // No access unit left: less than a second short of the length is filled with silence,
  // unless the samples were cut short by damage, which is no end.
  const uint64_t remaining = timeline_.length > position_ ? timeline_.length - position_ : 0;
  if (damaged_ && started_) return ReadResult::Failed;
  if (remaining >= 1 && remaining * layout_.bytesPerFrame < layout_.bytesPerSecond) {
    const uint64_t n = std::min<uint64_t>(remaining, size / frameBytes);
    std::memset(buffer, 0, n * frameBytes);
    position_ += n;
    bytesRead = static_cast<uint32_t>(n * frameBytes);
    return ReadResult::Delivered;
  }
  return ReadResult::Ended;
}

void AacPcmStream::Seek(uint64_t frame) {
  pendingBytes_ = 0;
  const uint64_t length = timeline_.length;
  position_ = frame < length ? frame : (length > 0 ? length - 1 : 0);
  if (started_) Reposition();
}

}  // namespace quarn
