#include "export/mp4_output.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "export/frame_timing.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "settings/encoder_settings.h"

namespace quarn {
namespace {

constexpr uint32_t kMovieTimeScale = 90000;
constexpr uint8_t kMpeg4AudioObjectType = 0x40;
constexpr uint8_t kAudioProfileLevel = 0x0F;

using Hinter = mp4::Result<uint32_t> (*)(mp4::Writer&, uint32_t track, bool interleave,
                                         uint32_t maxPayloadSize);

// Which hinter suits a track: its type, the object type indications of its elementary stream,
// and for MPEG audio whether the payload name asks for the robust payload. A row without a
// hinter is a payload mp4/ does not packetise (the robust MPEG audio payload); such a track
// stays unhinted rather than getting a payload other than the one asked for.
struct HintRow {
  mp4::FourCC trackType;
  std::initializer_list<uint8_t> objectTypes;
  bool robustPayloadOnly;
  Hinter hinter;
};

mp4::Result<uint32_t> IsmaAacHinter(mp4::Writer& w, uint32_t track, bool interleave, uint32_t maxPayload) {
  return mp4::AddIsmaAacHintTrack(w, track, interleave, maxPayload);
}
// These two payloads have no interleaving.
mp4::Result<uint32_t> MpegAudioHinter(mp4::Writer& w, uint32_t track, bool, uint32_t maxPayload) {
  return mp4::AddMpegAudioHintTrack(w, track, maxPayload);
}
mp4::Result<uint32_t> Mpeg4VideoHinter(mp4::Writer& w, uint32_t track, bool, uint32_t maxPayload) {
  return mp4::AddMpeg4VideoHintTrack(w, track, maxPayload);
}

const HintRow kHintRows[] = {
    {"soun", {0x40, 0x66, 0x67, 0x68}, false, IsmaAacHinter},  // MPEG-4 audio, MPEG-2 AAC
    {"soun", {0x69, 0x6B}, true, nullptr},                     // MPEG audio, robust payload
    {"soun", {0x69, 0x6B}, false, MpegAudioHinter},            // MPEG audio
    {"vide", {0x20}, false, Mpeg4VideoHinter},                 // MPEG-4 visual
};

bool IsRobustPayloadName(const char* name) {
  return name && (std::strcmp(name, "3119") == 0 || std::strcmp(name, "mpa-robust") == 0);
}

}  // namespace

std::optional<uint32_t> FindFirstVideoTrack(const mp4::Reader& file) {
  for (size_t i = 0; i < file.TrackCount(); ++i) {
    const uint32_t id = file.FindTrackIdByIndex(i);
    if (file.TrackType(id) == mp4::FourCC("vide")) return id;
  }
  return std::nullopt;
}

void AddHintTrack(mp4::Writer& file, uint32_t trackId, const char* payloadName, bool interleave,
                  uint32_t maxPayloadSize) {
  const std::optional<mp4::FourCC> type = file.TrackType(trackId);
  if (!type) return;
  const uint8_t objectType = file.TrackObjectType(trackId);
  const bool robust = IsRobustPayloadName(payloadName);
  for (const HintRow& row : kHintRows) {
    if (row.trackType != *type || (row.robustPayloadOnly && !robust)) continue;
    bool matches = false;
    for (uint8_t t : row.objectTypes) matches = matches || t == objectType;
    if (!matches) continue;
    if (row.hinter) (void)row.hinter(file, trackId, interleave, maxPayloadSize);
    return;
  }
}

std::string AdtsFileName(const std::string& path) {
  const size_t dot = path.rfind('.');
  return (dot == std::string::npos ? path : path.substr(0, dot)) + ".aac";
}

namespace {

// Removes a temporary file that did not become the output.
void Discard(std::string& temporary) {
  if (!temporary.empty()) platform::DeleteFile(temporary.c_str());
  temporary.clear();
}

mp4::Result<void> MoveOver(std::string& temporary, const std::string& path) {
  if (!platform::MoveFileReplacing(temporary.c_str(), path.c_str())) {
    const uint32_t code = platform::GetLastError();
    Discard(temporary);
    return mp4::Error::Io(code, "cannot move the finished file over " + path);
  }
  temporary.clear();
  return {};
}

}  // namespace

mp4::Result<std::unique_ptr<Mp4Output>> Mp4Output::Open(const std::string& path, uint32_t sampleRate) {
  const platform::OutputTarget target = platform::ExamineOutputTarget(path.c_str());
  if (target == platform::OutputTarget::ReadOnly)
    return mp4::Error::Io(platform::kErrorAccessDenied, path + " may not be written");
  // Temporary files of exports to this path that were killed before they finished.
  platform::DeleteLeftoversBeside(path.c_str());
  platform::DeleteLeftoversBeside(AdtsFileName(path).c_str());
  bool createNewFile = true;
  if (target == platform::OutputTarget::File) {
    if (auto existing = mp4::Reader::Open(path); existing.ok() && FindFirstVideoTrack(*existing))
      createNewFile = false;
  }
  // A folder, device or pipe at the path is written (or refused) as it is: a rename would put
  // a file in its place.
  const bool beside = createNewFile && target != platform::OutputTarget::Other;
  std::string temporary;
  MP4_TRY_ASSIGN(mp4::Writer writer, beside          ? mp4::Writer::CreateBeside(path, temporary)
                                     : createNewFile ? mp4::Writer::Create(path)
                                                     : mp4::Writer::Modify(path));
  auto output = std::unique_ptr<Mp4Output>(new Mp4Output(path, temporary, std::move(writer), 0));
  mp4::Writer& w = *output->writer_;
  // An existing video file keeps its movie time scale: the durations it holds are in it.
  if (createNewFile) MP4_TRY(w.SetMovieTimeScale(kMovieTimeScale));
  MP4_TRY_ASSIGN(output->audioTrackId_, w.AddAudioTrack(sampleRate, kMpeg4AudioObjectType));
  if (w.TrackCount(mp4::FourCC("soun")) == 1) w.SetAudioProfileLevel(kAudioProfileLevel);
  return output;
}

Mp4Output::~Mp4Output() {
  writer_.reset();
  Discard(temporary_);
}

mp4::Result<void> Mp4Output::SetConfiguration(bool he, uint32_t sampleRate, uint32_t channels) {
  // The configuration names a channel layout, not a count: eight channels (7.1) are layout 7;
  // the plain count would be the reserved value 8, which decoders refuse.
  const auto channelByte = static_cast<uint8_t>(channels == 8 ? 7 : channels);
  he_ = he;
  const std::vector<uint8_t> config =
      he ? mp4::AacConfigHeSbr(sampleRate / 2, channelByte) : mp4::AacConfigLc(sampleRate, channelByte);
  return writer_->SetTrackEsConfiguration(audioTrackId_, config);
}

mp4::Result<void> Mp4Output::WriteFrame(std::span<const uint8_t> accessUnit, uint32_t duration) {
  MP4_TRY(writer_->WriteSample(audioTrackId_, accessUnit, duration, 0, true));
  ++units_;
  presented_ += duration;
  return {};
}

namespace {

// The encoder-delay text iTunes-style players (and ffmpeg, for the priming) read: priming,
// padding and length in samples per channel, in hexadecimal between zero fields.
std::string EncoderDelayText(uint64_t priming, uint64_t padding, uint64_t length) {
  char text[160];
  std::snprintf(text, sizeof text,
                " 00000000 %08llX %08llX %016llX 00000000 00000000 00000000 00000000 00000000 00000000 "
                "00000000 00000000",
                static_cast<unsigned long long>(priming), static_cast<unsigned long long>(padding),
                static_cast<unsigned long long>(length));
  return text;
}

}  // namespace

mp4::Result<void> Mp4Output::Finish(const FinishOptions& options) {
  mp4::Writer& w = *writer_;
  if (options.hintForStreaming) AddHintTrack(w, audioTrackId_, "", true, 1500);
  if (options.tags) {
    // Metadata items in the order they are written; empty texts write none.
    const std::pair<mp4::Tag, const std::string*> items[] = {
        {mp4::Tag::Title, &options.tags->title}, {mp4::Tag::Artist, &options.tags->artist},
        {mp4::Tag::Album, &options.tags->album}, {mp4::Tag::Genre, &options.tags->genre},
        {mp4::Tag::Year, &options.tags->year},
    };
    for (const auto& [tag, text] : items)
      if (!text->empty()) w.SetTag(tag, *text);
  }
  w.SetTag(mp4::Tag::Tool, options.toolText);
  // The units' durations already leave the priming and padding out; the edit says so to
  // players that honour edit lists, the tag to those that decode every unit.
  if (presented_ > 0) {
    (void)w.SetTrackEdit(audioTrackId_, 0, presented_);
    const uint64_t decoded = units_ * static_cast<uint64_t>(FrameSamplesFor(he_ ? kProfileHe : kProfileLc));
    const uint64_t priming = PrimingSamples(he_);
    const uint64_t padding = decoded > priming + presented_ ? decoded - priming - presented_ : 0;
    // Decoders count these at the core rate, which is half the output rate under SBR.
    const unsigned coreShift = he_ ? 1 : 0;
    w.SetFreeformTag("com.apple.iTunes", "iTunSMPB",
                     EncoderDelayText(priming >> coreShift, padding >> coreShift, presented_ >> coreShift));
  }
  mp4::Result<void> closed = w.Close();
  writer_.reset();
  // A file that could not be completed is not reshaped further (for an existing video file
  // that is still the file as it was), and a new one is given up.
  if (!closed) {
    Discard(temporary_);
    return closed;
  }

  // The stream file is made beside its name too; it replaces an older one only when complete.
  const std::string adtsPath = AdtsFileName(path_);
  std::string adtsTemporary;
  if (options.exportAac) {
    if (auto finished = mp4::Reader::Open(written()); finished.ok()) {
      std::string name;
      if (platform::File::CreateBeside(adtsPath.c_str(), &name)) {
        adtsTemporary = name;
        if (!mp4::ExtractTrackToFile(*finished, audioTrackId_, adtsTemporary).ok()) Discard(adtsTemporary);
      }
    }
  }
  (void)mp4::MakeIsmaCompliant(written(), true);
  (void)mp4::Optimize(written());
  if (!temporary_.empty()) {
    if (mp4::Result<void> moved = MoveOver(temporary_, path_); !moved) {
      Discard(adtsTemporary);
      return moved;
    }
  }
  if (!adtsTemporary.empty()) (void)MoveOver(adtsTemporary, adtsPath);
  return closed;
}

}  // namespace quarn
