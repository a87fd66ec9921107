#include "export/mp4_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "export/frame_timing.h"
#include "mp4/byte_reader.h"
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

mp4::Error LastIoError(const std::string& what) {
  const uint32_t code = platform::GetLastError();
  return mp4::Error::Io(code, what + ": " + platform::ErrorMeaning(code));
}

// Moves a finished temporary file over its path; a temporary file that could not be moved
// stays where it is for the caller to remove or keep.
mp4::Result<void> MoveOver(std::string& temporary, const std::string& path) {
  if (!platform::MoveFileReplacing(temporary.c_str(), path.c_str()))
    return LastIoError("cannot move the finished file over " + path);
  temporary.clear();
  return {};
}

// The MPEG-4 file and its ADTS stream change as a pair: before the first of their moves a note
// beside the MPEG-4 path names the two temporary files by their suffixes (".tmp-" and six
// letters or digits, an empty line for one that is not moved), and it goes after the last. A
// process that ends in between leaves the note, and the next export to the path finishes the
// moves. The targets come from the path alone, so a note can move nothing else.
std::string PairNoteName(const std::string& path) { return path + ".tmp-pair"; }

bool IsTemporarySuffix(const std::string& suffix) {
  return suffix.size() == 11 && suffix.compare(0, 5, ".tmp-") == 0 &&
         suffix.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789", 5) == std::string::npos;
}

std::string SuffixBeyond(const std::string& temporary, const std::string& target) {
  return temporary.empty() ? std::string() : temporary.substr(target.size());
}

mp4::Result<void> WritePairNote(const std::string& path, const std::string& mp4Suffix,
                                const std::string& adtsSuffix) {
  const std::string note = PairNoteName(path);
  const std::string text = mp4Suffix + "\n" + adtsSuffix + "\n";
  std::string name;
  std::optional<platform::File> file = platform::File::CreateBeside(path.c_str(), &name);
  if (!file) return LastIoError("cannot note the files of " + path);
  const bool written = file->Write(text.data(), text.size()) && file->Sync() && file->Close();
  if (!written || !platform::MoveFileReplacing(name.c_str(), note.c_str())) {
    mp4::Error error = LastIoError("cannot note the files of " + path);
    platform::DeleteFile(name.c_str());
    return error;
  }
  return {};
}

// Finishes the moves of a pair that a process which ended halfway noted for `path`.
void FinishNotedPair(const std::string& path) {
  const std::string note = PairNoteName(path);
  std::optional<platform::File> file = platform::File::OpenForReading(note.c_str());
  if (!file) return;
  char text[64] = {};
  size_t got = 0;
  const bool read = file->ReadAt(0, text, sizeof text - 1, &got);
  file.reset();
  const std::string lines(text, read ? got : 0);
  const size_t end = lines.find('\n');
  if (end != std::string::npos && lines.size() == lines.find('\n', end + 1) + 1) {
    const std::string suffixes[2] = {lines.substr(0, end), lines.substr(end + 1, lines.size() - end - 2)};
    const std::string targets[2] = {path, AdtsFileName(path)};
    for (int i = 0; i < 2; ++i) {
      const std::string temporary = targets[i] + suffixes[i];
      if (IsTemporarySuffix(suffixes[i]) && platform::GetFileSize(temporary.c_str()))
        platform::MoveFileReplacing(temporary.c_str(), targets[i].c_str());
    }
  }
  platform::DeleteFile(note.c_str());
}

// What is left beside `path` by exports to it that ended before finishing: a noted pair is
// completed, any other temporary file removed.
void CleanUpBeside(const std::string& path) {
  FinishNotedPair(path);
  for (const std::string& target : {path, AdtsFileName(path)})
    platform::DeleteLeftoversBeside(target.c_str());
}

// Whether a file begins as an ISO base media file does: a box header of a top-level type.
bool LooksLikeMpeg4(const std::string& path) {
  std::optional<platform::File> file = platform::File::OpenForReading(path.c_str());
  uint8_t header[8] = {};
  size_t got = 0;
  if (!file || !file->ReadAt(0, header, sizeof header, &got) || got < sizeof header) return false;
  mp4::ByteReader r(header);
  uint32_t size = 0, fourcc = 0;
  if (!r.U32(size) || !r.U32(fourcc)) return false;
  const mp4::FourCC type(fourcc);
  static constexpr mp4::FourCC kTopLevel[] = {"ftyp", "moov", "mdat", "free", "skip",
                                              "wide", "pdin", "styp", "moof"};
  return (size == 0 || size == 1 || size >= 8) &&
         std::find(std::begin(kTopLevel), std::end(kTopLevel), type) != std::end(kTopLevel);
}

// Whether the audio goes into the existing file at `path` (true) or a new file replaces it
// (false). A video file is added to only when all of it is understood, and a file that looks
// like MPEG-4 but cannot be read in full is not replaced either: both are refused, unchanged.
mp4::Result<bool> AddsToExisting(const std::string& path) {
  mp4::Result<mp4::Reader> existing = mp4::Reader::Open(path);
  if (existing.ok()) {
    if (!FindFirstVideoTrack(*existing)) return false;
    if (mp4::Result<void> whole = mp4::Writer::CheckModifiable(path); !whole)
      return mp4::Error::Invalid(path + ": the video file cannot take audio without losing some of it (" +
                                 whole.error().what + "); it is left as it is");
    return true;
  }
  if (existing.error().kind == mp4::ErrorKind::Io) return existing.error();
  if (LooksLikeMpeg4(path))
    return mp4::Error::Invalid(path + ": an MPEG-4 file that cannot be read in full (" +
                               existing.error().what + "); it is left as it is");
  return false;
}

}  // namespace

mp4::Result<std::unique_ptr<Mp4Output>> Mp4Output::Open(const std::string& path, uint32_t sampleRate) {
  const platform::OutputTarget target = platform::ExamineOutputTarget(path.c_str());
  if (target == platform::OutputTarget::ReadOnly)
    return mp4::Error::Io(platform::kErrorAccessDenied, path + " may not be written");
  // A folder, device or pipe at the path is written (or refused) as it is: a rename would put
  // a file in its place, and there is no file to lock, read back or rewrite.
  const bool file = target != platform::OutputTarget::Other;
  std::optional<platform::OutputLock> lock;
  if (file && !(lock = platform::OutputLock::Take(path.c_str()))) {
    const uint32_t code = platform::GetLastError();
    return mp4::Error::Io(code, code == platform::kErrorSharingViolation
                                    ? path + " is in use by another export"
                                    : "cannot lock " + path);
  }
  // What exports to this path that were killed before they finished left.
  if (file) CleanUpBeside(path);
  bool createNewFile = true;
  if (target == platform::OutputTarget::File) {
    MP4_TRY_ASSIGN(const bool addTo, AddsToExisting(path));
    createNewFile = !addTo;
  }
  const bool beside = createNewFile && file;
  std::string temporary;
  MP4_TRY_ASSIGN(mp4::Writer writer, beside          ? mp4::Writer::CreateBeside(path, temporary)
                                     : createNewFile ? mp4::Writer::Create(path)
                                                     : mp4::Writer::Modify(path));
  auto output = std::unique_ptr<Mp4Output>(new Mp4Output(path, temporary, std::move(writer), 0));
  output->lock_ = std::move(lock);
  output->wholeFile_ = file;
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
  Discard(adtsTemporary_);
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
  if (mp4::Result<void> closed = w.Close(); !closed) {
    // The writer gave a modified file back already; a new one is given up.
    writer_.reset();
    Discard(temporary_);
    return closed;
  }
  bool committed = false;
  mp4::Result<void> done = wholeFile_ ? FinishFiles(options, committed) : mp4::Result<void>();
  if (!done && !committed) {
    // Nothing of the export stays: a video file is cut back to what it was.
    if (temporary_.empty()) (void)writer_->Undo();
    Discard(temporary_);
    Discard(adtsTemporary_);
    platform::DeleteFile(PairNoteName(path_).c_str());
  }
  writer_.reset();
  return done;
}

mp4::Result<void> Mp4Output::FinishFiles(const FinishOptions& options, bool& committed) {
  const std::string adtsPath = AdtsFileName(path_);
  if (options.exportAac) {
    // Known before anything moves: a stream that cannot take its name fails the pair.
    if (const platform::OutputTarget target = platform::ExamineOutputTarget(adtsPath.c_str());
        target == platform::OutputTarget::ReadOnly || target == platform::OutputTarget::Other)
      return mp4::Error::Io(platform::kErrorAccessDenied, adtsPath + " may not be replaced");
    {  // closed before the file is rewritten: Windows replaces no open file
      MP4_TRY_ASSIGN(const mp4::Reader finished, mp4::Reader::Open(written()));
      std::string name;
      if (!platform::File::CreateBeside(adtsPath.c_str(), &name))
        return LastIoError("cannot create a temporary file beside " + adtsPath);
      adtsTemporary_ = name;
      MP4_TRY(mp4::ExtractTrackToFile(finished, audioTrackId_, adtsTemporary_));
    }
    // A video file holds its new track from here on; its stream is to follow it.
    if (temporary_.empty()) MP4_TRY(WritePairNote(path_, "", SuffixBeyond(adtsTemporary_, adtsPath)));
  }
  // A file whose tracks ISMA does not allow (a second audio track, a video that is not MPEG-4
  // visual) is left as it is; failing to change one that it allows fails the export.
  if (mp4::Result<void> isma = mp4::MakeIsmaCompliant(written(), true);
      !isma && isma.error().kind != mp4::ErrorKind::Invalid)
    return isma;
  MP4_TRY(mp4::Optimize(written()));
  if (!temporary_.empty() && !adtsTemporary_.empty())
    MP4_TRY(WritePairNote(path_, SuffixBeyond(temporary_, path_), SuffixBeyond(adtsTemporary_, adtsPath)));
  if (!temporary_.empty()) MP4_TRY(MoveOver(temporary_, path_));
  // The MPEG-4 file at the path is the new one now (a video file was replaced by its rewrite).
  committed = true;
  if (!adtsTemporary_.empty() && !MoveOver(adtsTemporary_, adtsPath)) {
    // The note stays, and the next export to the path moves the stream after the file.
    adtsTemporary_.clear();
    return LastIoError("cannot move the finished stream over " + adtsPath);
  }
  if (options.exportAac) platform::DeleteFile(PairNoteName(path_).c_str());
  return {};
}

}  // namespace quarn
