#include "import/source_probe.h"

#include <neaacdec.h>

#include <cassert>
#include <new>
#include <optional>
#include <vector>

#include "mp4/sampling_frequencies.h"
#include "platform/utf8_text.h"
#include "contract/guarded.h"

namespace quarn {
namespace {

constexpr mp4::FourCC kSoundTrack("soun");

// Channels by channel configuration (0: given by a program configuration element only).
constexpr uint8_t kChannelsOfConfiguration[8] = {0, 1, 2, 3, 4, 5, 6, 8};

uint32_t ChannelsOf(uint8_t configuration) {
  return configuration < std::size(kChannelsOfConfiguration) ? kChannelsOfConfiguration[configuration] : 0;
}

// Whether the track's samples can be decoded as AAC: an `mp4a` entry without protection
// (a protected one decodes to noise), whatever configuration another entry may carry.
ProbeRefusal EntryRefusal(const mp4::TrackInfo& t) {
  if (t.protectedEntry || t.sampleEntry == mp4::FourCC("enca") || t.sampleEntry == mp4::FourCC("drms"))
    return ProbeRefusal::Protected;
  return t.sampleEntry == mp4::FourCC("mp4a") ? ProbeRefusal::None : ProbeRefusal::NotAac;
}

// The tables of a probed track must deliver what they promise: every sample's bytes within
// the file, and the samples' times adding up to the media's duration (within a second, for
// muxers that round it).
bool TablesFitFile(const mp4::Reader& file, const mp4::TrackInfo& t) {
  const uint64_t size = file.FileSize();
  uint64_t end = 0;
  for (uint32_t id = 1; id <= t.sampleCount; ++id) {
    auto s = file.SampleAt(t.id, id);
    if (!s || s->offset > size || s->size > size - s->offset) return false;
    end = s->startTime + s->duration;
  }
  return (end > t.duration ? end - t.duration : t.duration - end) <= t.timeScale;
}

// The rate the encoder-delay tag counts in: the core's, half the delivered one under SBR.
// The parser gives SBR's rate index when SBR is signalled, the core's otherwise (also when it
// implies SBR below 24 kHz).
uint32_t CoreRate(const mp4AudioSpecificConfig& asc, uint32_t delivered) {
  if (asc.sbr_present_flag == 1) return asc.downSampledSBR ? delivered : delivered / 2;
  return asc.samplingFrequencyIndex < mp4::kSamplingFrequencies.size()
             ? mp4::kSamplingFrequencies[asc.samplingFrequencyIndex]
             : delivered;
}

// FAAD2's parse of an AudioSpecificConfig: 0 or more when it understood the configuration.
// The record keeps whatever was extracted before a failure. An empty configuration is never
// handed over: the parser's bit reader is not set up for zero bytes.
int ParseAudioSpecificConfig(const std::vector<uint8_t>& config, mp4AudioSpecificConfig& asc) {
  asc = {};
  if (config.empty()) return -1;
  std::vector<uint8_t> bytes = config;  // the parser takes a mutable buffer
  return static_cast<signed char>(
      NeAACDecAudioSpecificConfig(bytes.data(), static_cast<unsigned long>(bytes.size()), &asc));
}

// The track ids of the file's "soun" tracks, in file order.
template <class Visit>
int32_t WalkSoundTracks(const mp4::Reader& file, Visit visit) {
  for (size_t index = 0; index < file.TrackCount(); ++index) {
    const uint32_t id = file.FindTrackIdByIndex(index);
    if (file.TrackType(id) != kSoundTrack) continue;
    const mp4::TrackInfo* track = file.TrackById(id);
    assert(track && "ids by index are the file's own");
    if (auto found = visit(*track); found) return *found;
  }
  return -1;
}

// value × to ÷ from, rounded down, without an intermediate product beyond 64 bits for any
// result that fits.
uint64_t Rescale(uint64_t value, uint32_t from, uint32_t to) {
  if (from == to || from == 0 || to == 0) return value;
  return value / from * to + value % from * to / from;
}

// Tags are UTF-8 in the file and code-page text at the reader's interface; bytes that are no
// UTF-8 (raw code-page text from older tools) are handed out as stored.
void CopyTag(const mp4::Reader& file, mp4::Tag tag, std::string& field) {
  if (auto text = file.GetTag(tag)) field = platform::Utf8OrAnsiToAnsi(text->substr(0, text->find('\0')));
}

}  // namespace

uint64_t UnitsToFrames(uint64_t units, uint32_t timeScale, uint32_t rate) {
  return Rescale(units, timeScale, rate);
}
uint64_t FramesToUnits(uint64_t frames, uint32_t timeScale, uint32_t rate) {
  return Rescale(frames, rate, timeScale);
}

int32_t FindFirstAudioTrack(const mp4::Reader& file) {
  return WalkSoundTracks(
      file, [](const mp4::TrackInfo& t) { return std::optional<int32_t>(static_cast<int32_t>(t.id)); });
}

int32_t FindDecodableAudioTrack(const mp4::Reader& file) {
  return WalkSoundTracks(file, [](const mp4::TrackInfo& t) -> std::optional<int32_t> {
    if (!t.decoderConfig) return std::nullopt;
    mp4AudioSpecificConfig asc;
    return ParseAudioSpecificConfig(*t.decoderConfig, asc) >= 0 ? static_cast<int32_t>(t.id) : -1;
  });
}

namespace {

bool Probe(const std::string& path, SourceInfo& info, ProbeRefusal& why) {
  auto file = mp4::Reader::Open(path);
  if (!file) return false;
  const int32_t track = FindFirstAudioTrack(*file);
  if (track == -1) return false;
  const mp4::TrackInfo* found = file->TrackById(static_cast<uint32_t>(track));
  assert(found && "FindFirstAudioTrack gives an id of the file");
  const mp4::TrackInfo& t = *found;
  if (!t.decoderConfig) {
    why = EntryRefusal(t);
    info.format = {0, 0, 0};
    return false;
  }

  // The parser's verdict does not matter here: the reader's decoder is the judge. Its record
  // reports the SBR output rate when SBR is signalled (or implied below 24 kHz), and the
  // channel configuration as stored, except that mono counts as stereo (parametric stereo).
  mp4AudioSpecificConfig asc;
  ParseAudioSpecificConfig(*t.decoderConfig, asc);
  info.format.sampleRate = static_cast<uint32_t>(asc.samplingFrequency);
  info.format.bitsPerSample = 16;
  info.format.channels = ChannelsOf(asc.channelsConfiguration);
  // Every size of the stream is counted from these two; a source without them is refused.
  if (info.format.sampleRate == 0 || info.format.channels == 0) return false;
  // Tables that cannot deliver their samples, or samples that are no AAC, are refused here
  // rather than decoded to nothing.
  why = EntryRefusal(t);
  if (why != ProbeRefusal::None) return false;
  why = ProbeRefusal::Damaged;
  if (!t.sampleTableError.empty() || t.sampleCount == 0) return false;
  if (!file->IsFragmented() && !TablesFitFile(*file, t)) return false;
  why = ProbeRefusal::None;

  // The track counts in its own time scale, which need not be the rate the decoder delivers
  // (FAAD2 doubles LC below 24 kHz unless SBR is ruled out, and files may use any scale).
  TimelineSource timing;
  timing.edits = t.edits;
  timing.movieTimeScale = file->MovieTimeScale();
  timing.movieDuration = file->MovieDuration();
  timing.timeScale = t.timeScale;
  timing.mediaDuration = t.duration;
  if (auto first = file->SampleAt(t.id, 1)) timing.firstUnitDuration = first->duration;
  timing.encoderDelay = file->GetFreeformTag("com.apple.iTunes", "iTunSMPB");
  timing.rate = info.format.sampleRate;
  timing.delayRate = CoreRate(asc, info.format.sampleRate);
  info.timeline = TimelineOf(timing);
  info.damaged = !t.fragmentError.empty();
  info.totalPcmBytes = (info.timeline.length * info.format.bitsPerSample * info.format.channels) >> 3;
  info.averageBitRate = t.averageBitRate;
  info.sampleCount = t.sampleCount;
  CopyTag(*file, mp4::Tag::Title, info.title);
  CopyTag(*file, mp4::Tag::Artist, info.artist);
  CopyTag(*file, mp4::Tag::Album, info.album);
  CopyTag(*file, mp4::Tag::Year, info.year);
  CopyTag(*file, mp4::Tag::Genre, info.genre);
  return true;
}

}  // namespace

bool ProbeSource(const std::string& path, SourceInfo& info, ProbeRefusal* why) {
  ProbeRefusal refusal = ProbeRefusal::None;
  if (!why) why = &refusal;
  *why = ProbeRefusal::None;
  return Guarded(nullptr, false,
                 [&] { return Probe(path, info, *why); });  // on failure what was written stays
}

}  // namespace quarn
