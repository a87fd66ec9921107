#include "mp4/writer.h"

#include <algorithm>
#include <ctime>

#include "mp4/descriptors.h"
#include "mp4/metadata.h"
#include "mp4/mp4.h"
#include "mp4/reader_impl.h"
#include "mp4/wide_math.h"
#include "mp4/writer_impl.h"
#include "platform/files.h"
#include "platform/last_error.h"

namespace mp4 {
namespace {

// Seconds from 1904-01-01 (the file format's epoch) to 1970-01-01.
constexpr uint64_t kEpochOffset = 2082844800;

const uint32_t kIdentityMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};

uint64_t Now() { return static_cast<uint64_t>(std::time(nullptr)) + kEpochOffset; }

// A time or duration field: 64 bits in a version 1 box, 32 in version 0.
void UVar(ByteWriter& w, uint64_t value, bool wide) {
  if (wide) w.U64(value);
  else w.U32(static_cast<uint32_t>(value));
}

// Rescales a duration between time scales, rounding up so a track never looks shorter.
uint64_t Rescale(uint64_t value, uint32_t from, uint32_t to) {
  if (from == 0) return 0;
  return Wide::Product(value, to).Plus(from - 1).DividedSaturated(from);
}

std::vector<uint8_t> FileTypeBox() {
  ByteWriter w;
  size_t box = w.BeginBox(FourCC("ftyp"));
  w.Type(FourCC("mp42"));
  w.U32(0);
  for (FourCC brand : {FourCC("mp42"), FourCC("isom"), FourCC("M4A ")}) w.Type(brand);
  w.EndBox(box);
  return std::move(w.bytes());
}

// The 16 bytes before the samples: a `free` box and an `mdat` header whose size 0 (to the end of
// the file) holds until Close writes the real one. Both fit a 64-bit `mdat` header instead.
std::vector<uint8_t> MediaDataPlaceholder() {
  ByteWriter w;
  w.U32(8);
  w.Type(FourCC("free"));
  w.U32(0);
  w.Type(FourCC("mdat"));
  return std::move(w.bytes());
}

std::vector<uint8_t> MediaDataHeader(uint64_t boxesEnd, uint64_t start) {
  ByteWriter w;
  const uint64_t mdatSize = boxesEnd - (start + 8);
  if (mdatSize <= UINT32_MAX) {
    w.U32(8);
    w.Type(FourCC("free"));
    w.U32(static_cast<uint32_t>(mdatSize));
    w.Type(FourCC("mdat"));
  } else {
    w.U32(1);
    w.Type(FourCC("mdat"));
    w.U64(boxesEnd - start);
  }
  return std::move(w.bytes());
}

std::vector<uint8_t> NewMovieHeader(uint32_t timeScale) {
  ByteWriter w;
  w.U32(0);  // version 0, flags
  const uint64_t now = Now();
  w.U32(static_cast<uint32_t>(now));
  w.U32(static_cast<uint32_t>(now));
  w.U32(timeScale);
  w.U32(0);           // duration, set at Close
  w.U32(0x00010000);  // rate 1.0
  w.U16(0x0100);      // volume 1.0
  w.Zeros(10);
  for (uint32_t m : kIdentityMatrix) w.U32(m);
  w.Zeros(24);
  w.U32(1);  // next track id, set at Close
  return std::move(w.bytes());
}

// Sets time scale, duration and next track id in an existing `mvhd` body, keeping every other
// field; a version 0 header whose duration no longer fits 32 bits becomes version 1.
Result<std::vector<uint8_t>> UpdatedMovieHeader(const std::vector<uint8_t>& old, uint32_t timeScale,
                                                uint64_t duration, uint32_t nextTrackId) {
  MP4_TRY_ASSIGN(MovieHeader h, ParseMvhd(ByteReader(old)));
  ByteReader r(old);
  ByteWriter w;
  uint8_t version = 0;
  uint32_t flags = 0, oldScale = 0;
  uint64_t creation = 0, modification = 0, oldDuration = 0;
  const bool wide = h.version == 1;
  (void)(ReadFullBoxHeader(r, version, flags) && r.UVar(creation, wide) && r.UVar(modification, wide) &&
         r.U32(oldScale) && r.UVar(oldDuration, wide));
  const bool wideOut = wide || duration > UINT32_MAX;
  w.U8(wideOut ? 1 : 0);
  w.U24(flags);
  UVar(w, creation, wideOut);
  UVar(w, Now(), wideOut);
  w.U32(timeScale);
  UVar(w, duration, wideOut);
  // rate .. pre_defined as they were, then the next track id.
  auto rest = r.rest();
  if (rest.size() < 80) return Error::Invalid("'mvhd' box too short");
  w.Bytes(rest.subspan(0, 76));
  w.U32(nextTrackId);
  w.Bytes(rest.subspan(80));
  return std::move(w.bytes());
}

BoxNode LeafFrom(ByteWriter& w, size_t boxStart) {
  // `w` holds one whole box starting at boxStart; keep its body.
  auto& b = w.bytes();
  FourCC type(static_cast<uint32_t>(b[boxStart + 4]) << 24 | static_cast<uint32_t>(b[boxStart + 5]) << 16 |
              static_cast<uint32_t>(b[boxStart + 6]) << 8 | b[boxStart + 7]);
  return BoxNode::Leaf(type, std::vector<uint8_t>(b.begin() + boxStart + 8, b.end()));
}

// The `esds` bit rates and buffer size from the samples: average over the track, maximum over
// any one-second window, buffer the largest sample.
EsdsFields AudioEsds(const NewTrack& t) {
  EsdsFields f;
  f.objectType = t.objectType;
  f.decoderSpecificInfo = t.esConfig;
  const SampleList& s = t.samples;
  const uint64_t duration = s.totalDuration();
  uint32_t largest = 0;
  for (uint32_t size : s.sizes) largest = std::max(largest, size);
  f.bufferSize = std::min<uint32_t>(largest, 0xFFFFFF);
  if (duration > 0) {
    const uint64_t avg = Wide::Product(s.totalBytes() * 8, t.timeScale).DividedSaturated(duration);
    f.averageBitRate = avg > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(avg);
  }
  uint64_t windowBytes = 0, time = 0, startTime = 0, maxBytes = 0;
  for (size_t i = 0, first = 0; i < s.sizes.size(); ++i) {
    windowBytes += s.sizes[i];
    while (time - startTime >= t.timeScale && first < i) {
      windowBytes -= s.sizes[first];
      startTime += s.durations[first];
      ++first;
    }
    maxBytes = std::max(maxBytes, windowBytes);
    time += s.durations[i];
  }
  const uint64_t maxBits = maxBytes * 8;
  f.maxBitRate =
      static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(maxBits, f.averageBitRate), UINT32_MAX));
  return f;
}

std::vector<uint8_t> AudioSampleEntry(const NewTrack& t) {
  // The real count of channel configurations 1 to 7 (7 has eight); 2 where the configuration
  // does not say (a program config element).
  uint16_t channels = 2;
  if (t.esConfig) {
    auto c = ParseAudioConfig(*t.esConfig);
    if (c.ok() && c->channelConfiguration >= 1 && c->channelConfiguration <= 7)
      channels = c->channelConfiguration == 7 ? 8 : c->channelConfiguration;
  }
  ByteWriter w;
  size_t box = w.BeginBox(FourCC("mp4a"));
  w.Zeros(6);
  w.U16(1);    // data reference index
  w.Zeros(8);  // version, revision, vendor
  w.U16(channels);
  w.U16(16);  // sample size
  w.U32(0);   // compression id, packet size
  w.U32(t.timeScale < 65536 ? t.timeScale << 16 : 0);
  size_t esds = w.BeginBox(FourCC("esds"));
  w.Bytes(EsdsBody(AudioEsds(t)));
  w.EndBox(esds);
  w.EndBox(box);
  return std::move(w.bytes());
}

BoxNode TkhdBox(const NewTrack& t, uint64_t movieDuration, uint64_t now) {
  ByteWriter w;
  const bool wide = movieDuration > UINT32_MAX;
  size_t box = w.BeginFullBox(FourCC("tkhd"), wide ? 1 : 0, 0x000003);  // enabled, in movie
  UVar(w, now, wide);
  UVar(w, now, wide);
  w.U32(t.id);
  w.U32(0);
  UVar(w, movieDuration, wide);
  w.Zeros(8);
  w.U16(0);  // layer
  w.U16(0);  // alternate group
  w.U16(t.handler == FourCC("soun") ? 0x0100 : 0);
  w.U16(0);
  for (uint32_t m : kIdentityMatrix) w.U32(m);
  w.U32(0);  // width
  w.U32(0);  // height
  w.EndBox(box);
  return LeafFrom(w, box);
}

// The track's duration in the movie's scale: its edit's, or all of its media.
uint64_t TrackDuration(const NewTrack& t, uint32_t movieTimeScale) {
  return Rescale(t.edit ? t.edit->duration : t.samples.totalDuration(), t.timeScale, movieTimeScale);
}

// `edts` with an `elst` of one entry: the edit's media time, for its duration, at rate 1.
BoxNode EditsBox(const NewTrack::Edit& edit, uint64_t movieDuration) {
  ByteWriter w;
  const bool wide = movieDuration > UINT32_MAX || edit.mediaTime > INT32_MAX;
  size_t edts = w.BeginBox(FourCC("edts"));
  size_t elst = w.BeginFullBox(FourCC("elst"), wide ? 1 : 0, 0);
  w.U32(1);
  UVar(w, movieDuration, wide);
  UVar(w, edit.mediaTime, wide);
  w.U16(1);  // media rate 1.0
  w.U16(0);
  w.EndBox(elst);
  w.EndBox(edts);
  return LeafFrom(w, edts);
}

BoxNode MdhdBox(const NewTrack& t, uint64_t mediaDuration, uint64_t now) {
  ByteWriter w;
  const bool wide = mediaDuration > UINT32_MAX;
  size_t box = w.BeginFullBox(FourCC("mdhd"), wide ? 1 : 0, 0);
  UVar(w, now, wide);
  UVar(w, now, wide);
  w.U32(t.timeScale);
  UVar(w, mediaDuration, wide);
  w.U16(0x55C4);  // language "und"
  w.U16(0);
  w.EndBox(box);
  return LeafFrom(w, box);
}

BoxNode HdlrBox(const NewTrack& t) {
  ByteWriter w;
  size_t box = w.BeginFullBox(FourCC("hdlr"), 0, 0);
  w.U32(0);
  w.Type(t.handler);
  w.Zeros(12);
  w.Text(t.handler == FourCC("soun") ? "SoundHandler" : "HintHandler");
  w.U8(0);
  w.EndBox(box);
  return LeafFrom(w, box);
}

// `smhd` for audio; a hint track brings its own.
BoxNode MediaInformationHeaderBox(const NewTrack& t) {
  ByteWriter w;
  if (!t.mediaHeaderBox.empty()) {
    w.Bytes(t.mediaHeaderBox);
    return LeafFrom(w, 0);
  }
  size_t box = w.BeginFullBox(FourCC("smhd"), 0, 0);
  w.U32(0);  // balance, reserved
  w.EndBox(box);
  return LeafFrom(w, box);
}

// `dinf` with one reference: the data is in this file.
BoxNode DinfBox() {
  ByteWriter w;
  size_t box = w.BeginBox(FourCC("dinf"));
  size_t dref = w.BeginFullBox(FourCC("dref"), 0, 0);
  w.U32(1);
  size_t url = w.BeginFullBox(FourCC("url "), 0, 1);  // data in this file
  w.EndBox(url);
  w.EndBox(dref);
  w.EndBox(box);
  return LeafFrom(w, box);
}

// `stbl`: the one sample description, then the sample tables.
BoxNode StblBox(const NewTrack& t) {
  ByteWriter w;
  size_t stsd = w.BeginFullBox(FourCC("stsd"), 0, 0);
  w.U32(1);
  w.Bytes(t.sampleEntryBox.empty() ? AudioSampleEntry(t) : t.sampleEntryBox);
  w.EndBox(stsd);
  WriteSampleTables(w, t.samples);
  return BoxNode::Leaf(FourCC("stbl"), std::move(w.bytes()));
}

BoxNode BuildTrack(const NewTrack& t, uint32_t movieTimeScale) {
  const uint64_t now = Now();
  const uint64_t mediaDuration = t.samples.totalDuration();
  BoxNode trak = BoxNode::Container(FourCC("trak"));
  const uint64_t trackDuration = TrackDuration(t, movieTimeScale);
  trak.children.push_back(TkhdBox(t, trackDuration, now));
  if (t.edit) trak.children.push_back(EditsBox(*t.edit, trackDuration));
  for (const auto& extra : t.extraTrackBoxes) trak.children.push_back(extra);
  BoxNode& mdia = trak.ChildOrAdd(FourCC("mdia"));
  mdia.children.push_back(MdhdBox(t, mediaDuration, now));
  mdia.children.push_back(HdlrBox(t));
  BoxNode& minf = mdia.ChildOrAdd(FourCC("minf"));
  minf.children.push_back(MediaInformationHeaderBox(t));
  minf.children.push_back(DinfBox());
  minf.children.push_back(StblBox(t));
  return trak;
}

// The `ilst` of moov/udta/meta, made with its `hdlr` when missing.
BoxNode& MetadataList(BoxNode& moov) {
  BoxNode& udta = moov.ChildOrAdd(FourCC("udta"));
  BoxNode* meta = udta.Child(FourCC("meta"));
  if (!meta) {
    BoxNode m = BoxNode::Container(FourCC("meta"));
    m.data = {0, 0, 0, 0};
    ByteWriter h;
    h.U32(0);
    h.U32(0);
    h.Type(FourCC("mdir"));
    h.Type(FourCC("appl"));
    h.Zeros(8);
    h.U8(0);
    m.children.push_back(BoxNode::Leaf(FourCC("hdlr"), std::move(h.bytes())));
    udta.children.push_back(std::move(m));
    meta = &udta.children.back();
  }
  return meta->ChildOrAdd(FourCC("ilst"));
}

void SetMetadataItem(BoxNode& ilst, FourCC box, const std::string& text) {
  ByteWriter data;
  size_t d = data.BeginBox(FourCC("data"));
  data.U32(1);  // UTF-8 text
  data.U32(0);  // locale
  data.Text(text);
  data.EndBox(d);
  BoxNode item = BoxNode::Leaf(box, std::move(data.bytes()));
  if (BoxNode* existing = ilst.Child(box)) {
    *existing = std::move(item);
  } else {
    ilst.children.push_back(std::move(item));
  }
}

// A free-form item's `mean` or `name`: a full box holding the text.
std::vector<uint8_t> FreeformPart(FourCC type, std::string_view text) {
  ByteWriter w;
  size_t box = w.BeginFullBox(type, 0, 0);
  w.Text(text);
  w.EndBox(box);
  return std::move(w.bytes());
}

// Whether a `----` item has this mean and name (its first two boxes, as writers put them).
bool IsFreeformItem(const BoxNode& item, const std::vector<uint8_t>& meanAndName) {
  return item.type == FourCC("----") && item.data.size() >= meanAndName.size() &&
         std::equal(meanAndName.begin(), meanAndName.end(), item.data.begin());
}

void SetFreeformItem(BoxNode& ilst, const Writer::Impl::FreeformItem& f) {
  std::vector<uint8_t> body = FreeformPart(FourCC("mean"), f.mean);
  const std::vector<uint8_t> name = FreeformPart(FourCC("name"), f.name);
  body.insert(body.end(), name.begin(), name.end());
  const size_t key = body.size();
  ByteWriter data;
  size_t d = data.BeginBox(FourCC("data"));
  data.U32(1);  // UTF-8 text
  data.U32(0);  // locale
  data.Text(f.text);
  data.EndBox(d);
  body.insert(body.end(), data.bytes().begin(), data.bytes().end());
  const std::vector<uint8_t> meanAndName(body.begin(), body.begin() + static_cast<ptrdiff_t>(key));
  std::erase_if(ilst.children, [&](const BoxNode& item) { return IsFreeformItem(item, meanAndName); });
  ilst.children.push_back(BoxNode::Leaf(FourCC("----"), std::move(body)));
}

// The movie lasts as long as its longest track, new or existing.
Result<void> UpdateMovieHeader(BoxNode& moov, const Writer::Impl& w) {
  uint64_t movieDuration = w.baseMovieDuration;
  for (const auto& t : w.tracks) movieDuration = std::max(movieDuration, TrackDuration(t, w.movieTimeScale));
  BoxNode* mvhd = moov.Child(FourCC("mvhd"));
  if (!mvhd) return Error::Invalid("movie without header");
  MP4_TRY_ASSIGN(mvhd->data, UpdatedMovieHeader(mvhd->data, w.movieTimeScale, movieDuration, w.nextTrackId));
  return {};
}

// Sets the audio profile of the initial object descriptor, keeping the rest of one already there.
void SetAudioProfile(BoxNode& moov, uint8_t profile) {
  InitialObjectDescriptor iod;
  if (const BoxNode* iods = moov.Child(FourCC("iods"))) {
    if (auto parsed = ParseIods(ByteReader(iods->data)); parsed.ok() && !parsed->urlFlag) iod = *parsed;
  }
  iod.audioProfile = profile;
  ObjectDescriptorBox(moov).data = IodsBody(iod);
}

// New tracks go after the last existing one; with no track yet, after the movie header and the
// object descriptor.
void InsertNewTracks(BoxNode& moov, const Writer::Impl& w) {
  auto lastTrak = std::find_if(moov.children.rbegin(), moov.children.rend(),
                               [](const BoxNode& c) { return c.type == FourCC("trak"); });
  auto at = lastTrak.base();
  if (lastTrak == moov.children.rend()) {
    at = moov.children.begin();
    for (auto it = moov.children.begin(); it != moov.children.end(); ++it)
      if (it->type == FourCC("mvhd") || it->type == FourCC("iods")) at = it + 1;
  }
  std::vector<BoxNode> traks;
  for (const auto& t : w.tracks) traks.push_back(BuildTrack(t, w.movieTimeScale));
  moov.children.insert(at, std::make_move_iterator(traks.begin()), std::make_move_iterator(traks.end()));
}

void SetTags(BoxNode& moov, const Writer::Impl& w) {
  for (const auto& item : kMetadataItems) {
    const auto& text = w.tags[static_cast<size_t>(item.tag)];
    if (!text) continue;
    BoxNode& ilst = MetadataList(moov);
    SetMetadataItem(ilst, item.box, *text);
    if (item.tag == Tag::Genre) ilst.RemoveChildren(kNumericGenreBox);
  }
  for (const auto& f : w.freeform) SetFreeformItem(MetadataList(moov), f);
}

// Players that read the encoder-delay tag attach the movie's tags to the track they parsed
// last: the movie's `udta` follows the last track that is not a hint track.
void PlaceMovieTagsAfterTheMedia(BoxNode& moov) {
  auto isMedia = [](const BoxNode& c) {
    if (c.type != FourCC("trak")) return false;
    const BoxNode* mdia = c.Child(FourCC("mdia"));
    const BoxNode* hdlr = mdia ? mdia->Child(FourCC("hdlr")) : nullptr;
    // The handler type follows the version, flags and a predefined field.
    static constexpr uint8_t kHint[] = {'h', 'i', 'n', 't'};
    return !hdlr || hdlr->data.size() < 12 || !std::equal(kHint, kHint + 4, hdlr->data.begin() + 8);
  };
  auto& children = moov.children;
  const auto udta = std::find_if(children.begin(), children.end(),
                                 [](const BoxNode& c) { return c.type == FourCC("udta"); });
  const auto lastMedia = std::find_if(children.rbegin(), children.rend(), isMedia);
  if (udta == children.end() || lastMedia == children.rend()) return;
  const auto after = lastMedia.base();  // the position behind the last media track
  if (udta < after) return;
  std::rotate(after, udta, udta + 1);
}

// Appends the movie and closes the file; a modified file gives up its old movie only once the
// new one is on the disk.
Result<void> WriteMovie(Writer::Impl& w, const BoxNode& moov) {
  if (moov.Size() > UINT32_MAX) return Error::Invalid("movie box larger than 4 GiB");
  ByteWriter out;
  moov.Serialize(out);
  MP4_TRY(w.file.Append(out.bytes()));
  MP4_TRY(w.file.Sync());
  if (w.modifying) {
    const uint8_t freeType[] = {'f', 'r', 'e', 'e'};
    w.overwritten.push_back({w.oldMoovOffset + 4, {'m', 'o', 'o', 'v'}, {'f', 'r', 'e', 'e'}});
    MP4_TRY(w.file.WriteAt(w.oldMoovOffset + 4, freeType));
    MP4_TRY(w.file.Sync());
  }
  return w.file.Close();
}

// Close's work: the media data box gets its real size first (from there on the file's boxes
// tile it again), then the movie goes after it.
Result<void> WriteMovieAndClose(Writer::Impl& w) {
  MP4_TRY(w.PrepareAppend());
  MP4_TRY(w.file.Flush());
  if (w.mediaStarted) MP4_TRY(w.file.WriteAt(w.mdatStart, MediaDataHeader(w.file.position(), w.mdatStart)));
  BoxNode moov = std::move(w.moov);
  MP4_TRY(UpdateMovieHeader(moov, w));
  if (w.audioProfile) SetAudioProfile(moov, *w.audioProfile);
  InsertNewTracks(moov, w);
  SetTags(moov, w);
  PlaceMovieTagsAfterTheMedia(moov);
  return WriteMovie(w, moov);
}

// Whether every data reference of the track points into this file.
bool SelfContained(BoxNode& trak) {
  BoxNode* dinf = trak.Path({FourCC("mdia"), FourCC("minf"), FourCC("dinf")});
  if (!dinf) return true;
  const BoxNode* dref = dinf->Child(FourCC("dref"));
  if (!dref) return true;
  ByteReader r(dref->data);
  uint8_t version;
  uint32_t flags, count;
  if (!ReadFullBoxHeader(r, version, flags) || !r.U32(count)) return false;
  bool self = true;
  auto walked =
      ForEachChild(ByteReader(r.rest()), 0, [&](const BoxHeader&, ByteReader entry) -> Result<void> {
        uint8_t v;
        uint32_t f;
        if (!ReadFullBoxHeader(entry, v, f) || !(f & 1)) self = false;
        return {};
      });
  return walked.ok() && self;
}

}  // namespace

Result<BoxNode> WholeMovie(const Reader::Impl& r) {
  for (const auto& t : r.tracks)
    if (!t.sampleTableError.empty())
      return Error::Invalid("track " + std::to_string(t.id) + ": " + t.sampleTableError);
  MP4_TRY_ASSIGN(auto moovBytes, r.MoovBytes());
  ByteReader body(moovBytes, r.moov.offset);
  (void)body.Skip(r.moov.headerSize);
  MP4_TRY_ASSIGN(BoxNode moov, ParseBoxTree(FourCC("moov"), body));
  // Fragments hold samples the movie's tables do not list; a movie after them is not what
  // their readers expect, and a rewrite would drop them.
  if (moov.Child(FourCC("mvex")) || std::any_of(r.topLevel.begin(), r.topLevel.end(),
                                                [](const BoxHeader& h) { return h.type == FourCC("moof"); }))
    return Error::Invalid("fragmented files are not changed");
  for (auto& trak : moov.children)
    if (trak.type == FourCC("trak") && !SelfContained(trak))
      return Error::Invalid("a track refers to data in other files");
  return moov;
}

BoxNode& ObjectDescriptorBox(BoxNode& moov) {
  if (BoxNode* iods = moov.Child(FourCC("iods"))) return *iods;
  // Right after the movie header, where readers look for it.
  auto at = std::find_if(moov.children.begin(), moov.children.end(),
                         [](const BoxNode& c) { return c.type == FourCC("mvhd"); });
  return *moov.children.insert(at == moov.children.end() ? at : at + 1, BoxNode::Leaf(FourCC("iods"), {}));
}

NewTrack* Writer::Impl::FindNew(uint32_t id) {
  for (auto& t : tracks)
    if (t.id == id) return &t;
  return nullptr;
}

Result<void> Writer::Impl::PrepareAppend() {
  if (!pendingSizePatch) return {};
  // The size field held 0, which is what the box said before: it ran to the end.
  overwritten.push_back({pendingSizePatch->first, {0, 0, 0, 0}, pendingSizePatch->second});
  MP4_TRY(file.WriteAt(pendingSizePatch->first, pendingSizePatch->second));
  pendingSizePatch.reset();
  return {};
}

namespace {

// Whether the file at `path` still holds what an add wrote over its old bytes.
Result<void> StillChanged(const std::string& path, const std::vector<Writer::Impl::Overwritten>& changes) {
  std::optional<platform::File> file = platform::File::OpenForReading(path.c_str());
  if (!file) return Error::Io(platform::GetLastError(), "cannot open " + path);
  for (const auto& change : changes) {
    std::vector<uint8_t> bytes(change.now.size());
    size_t got = 0;
    if (!file->ReadAt(change.offset, bytes.data(), bytes.size(), &got) || got != bytes.size() ||
        bytes != change.now)
      return Error::Invalid(path + " is no longer the file this add changed; it is left as it is");
  }
  return {};
}

}  // namespace

Error Writer::Impl::Fail(Error error) {
  failure = error;
  (void)GiveBack();
  return error;
}

Result<void> Writer::Impl::GiveBack() {
  if (givenBack) return {};
  givenBack = true;
  closed = true;
  if (!modifying) return file.Close();
  // After a successful Close the file is shut; it is opened again to be cut back, unless it
  // is no longer the file this add changed (another one was moved over the path).
  if (!file.isOpen()) {
    MP4_TRY(StillChanged(path, overwritten));
    MP4_TRY_ASSIGN(file, OutputFile::OpenExisting(path));
  }
  // Cutting first drops what is still buffered, so that no write needs room on a full disk.
  Result<void> done = file.position() >= originalSize
                          ? file.CutTo(originalSize)
                          : Result<void>(Error::Invalid("file shorter than before"));
  for (auto it = overwritten.rbegin(); done.ok() && it != overwritten.rend(); ++it)
    done = file.WriteAt(it->offset, it->was);
  if (done.ok()) done = file.Sync();
  Result<void> closedFile = file.Close();
  return done.ok() ? closedFile : done;
}

Result<void> Writer::Impl::StartMediaData() {
  if (mediaStarted) return {};
  MP4_TRY(PrepareAppend());
  mdatStart = file.position();
  MP4_TRY(file.Append(MediaDataPlaceholder()));
  mediaStarted = true;
  return {};
}

Result<void> Writer::Impl::Usable() const {
  if (failure) return *failure;
  if (closed) return Error::Invalid("writer is closed");
  return {};
}

NewTrack& WriterAccess::AddTrack(Writer& w, FourCC handler, uint32_t timeScale) {
  Writer::Impl& impl = *w.impl_;
  NewTrack t;
  t.id = impl.nextTrackId++;
  t.handler = handler;
  t.timeScale = timeScale;
  impl.tracks.push_back(std::move(t));
  return impl.tracks.back();
}

Writer::Writer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&& other) noexcept {
  if (this != &other) {
    if (impl_ && !impl_->closed) (void)impl_->GiveBack();
    impl_ = std::move(other.impl_);
  }
  return *this;
}
// A writer given up before Close leaves a modified file as it was.
Writer::~Writer() {
  if (impl_ && !impl_->closed) (void)impl_->GiveBack();
}

Result<Writer> Writer::Create(const std::string& path) {
  MP4_TRY_ASSIGN(OutputFile file, OutputFile::Create(path));
  return StartNewFile(path, std::move(file));
}

Result<Writer> Writer::CreateBeside(const std::string& path, std::string& tempPath) {
  MP4_TRY_ASSIGN(OutputFile file, OutputFile::CreateBeside(path, tempPath));
  return StartNewFile(tempPath, std::move(file));
}

Result<Writer> Writer::StartNewFile(const std::string& path, OutputFile file) {
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->file = std::move(file);
  impl->moov = BoxNode::Container(FourCC("moov"));
  impl->moov.children.push_back(BoxNode::Leaf(FourCC("mvhd"), NewMovieHeader(impl->movieTimeScale)));
  MP4_TRY(impl->file.Append(FileTypeBox()));
  return Writer(std::move(impl));
}

// Where the media of an add that never finished begins: the `free` box and `mdat` an add
// starts its samples with (MediaDataPlaceholder), behind the movie, with nothing a track refers to
// from there on. Everything from there to the end of the file (a cut-off movie too) is that
// add's.
std::optional<uint64_t> InterruptedAddStart(const Reader::Impl& r) {
  for (size_t i = 0; i + 1 < r.topLevel.size(); ++i) {
    const BoxHeader& free = r.topLevel[i];
    if (free.type != FourCC("free") || free.size != 8 || r.topLevel[i + 1].type != FourCC("mdat") ||
        free.offset < r.moov.offset + r.moov.size)
      continue;
    for (const SampleTable& table : r.tables)
      for (const SampleTable::Chunk& chunk : table.chunks())
        if (chunk.offset >= free.offset) return std::nullopt;
    return free.offset;
  }
  return std::nullopt;
}

namespace {

// The file's movie as a tree, when it can take new tracks without losing anything of it.
Result<BoxNode> ModifiableMovie(const Reader::Impl& old, const std::optional<uint64_t>& orphanStart) {
  if (!old.topLevelComplete && !orphanStart)
    return Error::Invalid("the file ends inside a box; appending would hide the new data");
  if (old.movie.timeScale == 0) return Error::Invalid("movie time scale 0");
  // A damaged table would be carried over unseen, and the rewrite after the add would drop
  // what it cannot place.
  MP4_TRY_ASSIGN(BoxNode moov, WholeMovie(old));
  const BoxHeader& last = old.topLevel.back();
  if (last.toEnd && !orphanStart && last.size > UINT32_MAX)
    return Error::Invalid("last box runs to the end of the file and is too large to close");
  return moov;
}

}  // namespace

Result<void> Writer::CheckModifiable(const std::string& path) {
  MP4_TRY_ASSIGN(Reader reader, Reader::Open(path));
  const Reader::Impl& old = ReaderAccess::Of(reader);
  MP4_TRY(ModifiableMovie(old, InterruptedAddStart(old)));
  return {};
}

Result<Writer> Writer::Modify(const std::string& path) {
  MP4_TRY_ASSIGN(Reader reader, Reader::Open(path));
  const Reader::Impl& old = ReaderAccess::Of(reader);
  const std::optional<uint64_t> orphanStart = InterruptedAddStart(old);
  MP4_TRY_ASSIGN(BoxNode moov, ModifiableMovie(old, orphanStart));

  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->modifying = true;
  impl->oldMoovOffset = old.moov.offset;
  impl->movieTimeScale = old.movie.timeScale;
  impl->baseMovieDuration = old.movie.duration;
  uint32_t maxId = 0;
  for (const auto& t : old.tracks) {
    impl->existing.push_back({t.id, t.type, t.objectType});
    maxId = std::max(maxId, t.id);
  }
  if (maxId == UINT32_MAX) return Error::Invalid("no free track id");
  impl->nextTrackId = std::max(old.movie.nextTrackId, maxId + 1);
  if (impl->nextTrackId == UINT32_MAX) impl->nextTrackId = maxId + 1;
  impl->moov = std::move(moov);

  // A last box that runs to the end of the file (size 0) gets its real size before anything is
  // appended after it.
  const BoxHeader& last = old.topLevel.back();
  if (last.toEnd && !orphanStart) {
    ByteWriter w;
    w.U32(static_cast<uint32_t>(last.size));
    impl->pendingSizePatch.emplace(last.offset, std::move(w.bytes()));
  }
  MP4_TRY_ASSIGN(impl->file, OutputFile::OpenExisting(path));
  if (impl->file.position() != old.source->size()) return Error::Invalid("file changed while being opened");
  // The media of an interrupted add is given up before this one appends its own, so the file
  // does not grow with every interruption; the old movie stays what it was throughout.
  if (orphanStart) MP4_TRY(impl->file.CutTo(*orphanStart));
  impl->originalSize = impl->file.position();
  impl->original = std::move(reader);
  return Writer(std::move(impl));
}

Result<void> Writer::SetMovieTimeScale(uint32_t timeScale) {
  MP4_TRY(impl_->Usable());
  if (timeScale == 0) return Error::Invalid("movie time scale 0");
  // Durations and edits already stored count in the file's own scale; a new scale would falsify them.
  if (!impl_->existing.empty() && timeScale != impl_->movieTimeScale)
    return Error::Invalid("the movie time scale of a file with tracks is kept");
  impl_->movieTimeScale = timeScale;
  return {};
}

uint32_t Writer::MovieTimeScale() const { return impl_->movieTimeScale; }

Result<uint32_t> Writer::AddAudioTrack(uint32_t timeScale, uint8_t objectType) {
  MP4_TRY(impl_->Usable());
  if (timeScale == 0) return Error::Invalid("media time scale 0");
  if (impl_->nextTrackId == UINT32_MAX) return Error::Invalid("no free track id");
  NewTrack& t = WriterAccess::AddTrack(*this, FourCC("soun"), timeScale);
  t.objectType = objectType;
  return t.id;
}

Result<void> Writer::SetTrackEsConfiguration(uint32_t trackId, std::span<const uint8_t> config) {
  MP4_TRY(impl_->Usable());
  NewTrack* t = impl_->FindNew(trackId);
  if (!t) return Error::Invalid("track " + std::to_string(trackId) + " was not added by this writer");
  t->esConfig.emplace(config.begin(), config.end());
  return {};
}

void Writer::SetAudioProfileLevel(uint8_t level) { impl_->audioProfile = level; }

Result<void> Writer::WriteSample(uint32_t trackId, std::span<const uint8_t> bytes, uint64_t duration,
                                 int64_t renderingOffset, bool isSync) {
  Impl& w = *impl_;
  MP4_TRY(w.Usable());
  NewTrack* t = w.FindNew(trackId);
  if (!t) return Error::Invalid("track " + std::to_string(trackId) + " was not added by this writer");
  if (duration > UINT32_MAX) return Error::Invalid("sample duration does not fit 32 bits");
  if (renderingOffset < INT32_MIN || renderingOffset > INT32_MAX)
    return Error::Invalid("rendering offset does not fit 32 bits");
  if (bytes.size() > UINT32_MAX) return Error::Invalid("sample larger than 4 GiB");
  SampleList& s = t->samples;
  if (s.count() == UINT32_MAX) return Error::Invalid("too many samples");

  if (auto r = w.StartMediaData(); !r.ok()) return w.Fail(r.error());
  const uint64_t offset = w.file.position();
  if (auto r = w.file.Append(bytes); !r.ok()) return w.Fail(r.error());
  if (s.chunks.empty() || w.lastWrittenTrack != trackId ||
      t->chunkDuration * kChunksPerSecond >= t->timeScale) {
    s.chunks.push_back({s.count(), 0, offset, 1});
    t->chunkDuration = 0;
  }
  w.lastWrittenTrack = trackId;
  ++s.chunks.back().sampleCount;
  t->chunkDuration += duration;
  s.sizes.push_back(static_cast<uint32_t>(bytes.size()));
  s.durations.push_back(static_cast<uint32_t>(duration));
  if (renderingOffset != 0 && s.renderingOffsets.empty()) s.renderingOffsets.assign(s.count() - 1, 0);
  if (!s.renderingOffsets.empty()) s.renderingOffsets.push_back(renderingOffset);
  if (!isSync && s.sync.empty()) s.sync.assign(s.count() - 1, true);
  if (!s.sync.empty()) s.sync.push_back(isSync);
  return {};
}

size_t Writer::TrackCount() const { return impl_->existing.size() + impl_->tracks.size(); }

size_t Writer::TrackCount(FourCC type) const {
  size_t n = 0;
  for (const auto& t : impl_->existing) n += t.type == type;
  for (const auto& t : impl_->tracks) n += t.handler == type;
  return n;
}

uint32_t Writer::FindTrackIdByIndex(size_t index) const {
  if (index < impl_->existing.size()) return impl_->existing[index].id;
  index -= impl_->existing.size();
  return index < impl_->tracks.size() ? impl_->tracks[index].id : 0;
}

std::optional<FourCC> Writer::TrackType(uint32_t trackId) const {
  for (const auto& t : impl_->existing)
    if (t.id == trackId && trackId != 0) return t.type;
  if (const NewTrack* t = impl_->FindNew(trackId)) return t->handler;
  return std::nullopt;
}

uint8_t Writer::TrackObjectType(uint32_t trackId) const {
  for (const auto& t : impl_->existing)
    if (t.id == trackId && trackId != 0) return t.objectType;
  if (const NewTrack* t = impl_->FindNew(trackId)) return t->objectType;
  return 0;
}

void Writer::SetTag(Tag tag, std::string_view text) {
  impl_->tags[static_cast<size_t>(tag)] = std::string(text);
}

void Writer::SetFreeformTag(std::string_view mean, std::string_view name, std::string_view text) {
  auto& items = impl_->freeform;
  std::erase_if(items, [&](const Impl::FreeformItem& f) { return f.mean == mean && f.name == name; });
  items.push_back({std::string(mean), std::string(name), std::string(text)});
}

Result<void> Writer::SetTrackEdit(uint32_t trackId, uint64_t mediaTime, uint64_t duration) {
  MP4_TRY(impl_->Usable());
  NewTrack* t = impl_->FindNew(trackId);
  if (!t) return Error::Invalid("track " + std::to_string(trackId) + " was not added by this writer");
  if (mediaTime > static_cast<uint64_t>(INT64_MAX))
    return Error::Invalid("edit media time does not fit 64 bits");
  t->edit = NewTrack::Edit{mediaTime, duration};
  return {};
}

Result<void> Writer::Close() {
  Impl& w = *impl_;
  MP4_TRY(w.Usable());
  Result<void> written = WriteMovieAndClose(w);
  w.closed = true;
  // Its read handle goes too: Windows replaces no open file, and the file is rewritten next.
  w.original.reset();
  if (!written.ok()) return w.Fail(written.error());
  return {};
}

Result<void> Writer::Undo() {
  Impl& w = *impl_;
  if (!w.modifying || !w.closed || w.failure) return Error::Invalid("nothing to undo");
  return w.GiveBack();
}

}  // namespace mp4
