/*
 * Scans the top-level boxes of a file or memory block, loads the whole `moov` and turns it into
 * the tracks, sample tables and tags of Reader::Impl. Open and OpenMemory differ only in their
 * byte source; both go through Parse, which runs ParseMoov and then ReadMovieFragments. The query
 * methods answer from that state, and only ReadSample goes back to the source, for the sample's
 * bytes. `tracks` and `tables` run in parallel and share one index. A damaged track does not fail
 * the open: its error is stored with it and comes back when its samples are asked for.
 */
#include "mp4/reader.h"

#include <algorithm>

#include "mp4/fragments.h"
#include "mp4/metadata.h"
#include "mp4/reader_impl.h"

namespace mp4 {
namespace {

// Bounds the header list that Parse collects, since a file of tiny boxes would otherwise make it
// grow with the file size.
constexpr size_t kMaxTopLevelBoxes = 1u << 20;
// 512 MiB; `moov` is read into memory in one piece, so this bounds that allocation.
constexpr uint64_t kMaxMoovSize = 512ull << 20;

// Tests the four bytes from the first character down (shifts 24, 16, 8, 0). Besides printable
// ASCII it admits 0xA9, with which item types such as the title's begin.
bool LooksLikeBoxType(FourCC t) {
  for (int i = 0; i < 4; ++i) {
    const uint8_t c = static_cast<uint8_t>(t.value >> (24 - 8 * i));
    if (!((c >= 0x20 && c < 0x7F) || c == 0xA9)) return false;
  }
  return true;
}

// The boxes of one `mdia` that the track needs, found before any is interpreted (their order in
// the file is free).
struct MediaBoxes {
  std::optional<ByteReader> mdhd, hdlr, stbl;
};

// If a box occurs twice the last one wins, unlike in ParseTrack, which keeps the first. A `minf`
// without `stbl` does not clear one found earlier.
Result<void> CollectMedia(ByteReader mdia, MediaBoxes& m) {
  return ForEachChild(mdia, 3, [&](const BoxHeader& h, ByteReader body) -> Result<void> {
    if (h.type == FourCC("mdhd")) m.mdhd = body;
    if (h.type == FourCC("hdlr")) m.hdlr = body;
    if (h.type == FourCC("minf")) {
      ByteReader stbl;
      if (FindChild(body, FourCC("stbl"), stbl)) m.stbl = stbl;
    }
    return {};
  });
}

// Reads the first sample description: its format and, from its `esds`, the stream's
// configuration. A damaged `esds` leaves the track without configuration; that is all it costs.
Result<void> ReadSampleDescription(ByteReader stbl, TrackInfo& t) {
  ByteReader stsd;
  if (!FindChild(stbl, FourCC("stsd"), stsd)) return Error::Invalid("no sample description box");
  uint8_t version;
  uint32_t flags, count;
  if (!ReadFullBoxHeader(stsd, version, flags) || !stsd.U32(count))
    return Error::Invalid("'stsd' box too short");
  // No entries is not an error: the track keeps its default format fields.
  if (count == 0) return {};
  ByteReader entryBody;
  MP4_TRY_ASSIGN(BoxHeader h, ReadBoxHeader(stsd, false));
  if (!stsd.Sub(h.size - h.headerSize, entryBody)) return Error::Invalid("sample entry cut off");
  // The entry is parsed according to the handler type, so ParseTrack must have set `t.type` from
  // `hdlr` before this call.
  MP4_TRY_ASSIGN(SampleEntry entry, ParseSampleEntry(h.type, entryBody, t.type));
  t.sampleEntry = entry.format;
  t.channels = entry.channels;
  t.sampleRate = entry.sampleRate;
  t.width = entry.width;
  t.height = entry.height;
  ByteReader sinf;
  // Only the presence of `sinf` is recorded; its contents are not read.
  t.protectedEntry = FindChild(entry.children, FourCC("sinf"), sinf);
  if (auto esds = FindEsds(entry)) {
    if (auto es = ParseEsds(*esds); es.ok()) {
      t.objectType = es->objectType;
      t.streamType = es->streamType;
      t.averageBitRate = es->averageBitRate;
      t.maxBitRate = es->maxBitRate;
      t.bufferSize = es->bufferSize;
      t.decoderConfig = std::move(es->decoderSpecificInfo);
    }
  }
  return {};
}

// Fills `t` step by step, so after a failure the caller still has what was read up to then, such
// as the id and type. `table` is set last and stays empty on any failure.
Result<void> ParseTrack(ByteReader trak, uint64_t fileSize, TrackInfo& t, std::optional<SampleTable>& table) {
  std::optional<ByteReader> tkhd, mdia, edts;
  MP4_TRY(ForEachChild(trak, 2, [&](const BoxHeader& h, ByteReader body) -> Result<void> {
    if (h.type == FourCC("tkhd") && !tkhd) tkhd = body;
    if (h.type == FourCC("mdia") && !mdia) mdia = body;
    if (h.type == FourCC("edts") && !edts) edts = body;
    return {};
  }));
  // A damaged edit list is no edit list: the media's own timeline holds.
  ByteReader elst;
  if (edts && FindChild(*edts, FourCC("elst"), elst))
    if (auto edits = ParseElst(elst); edits.ok()) t.edits = std::move(*edits);
  if (!tkhd) return Error::Invalid("track without header");
  MP4_TRY_ASSIGN(TrackHeader th, ParseTkhd(*tkhd));
  // Id 0 stands for "no track" throughout the Reader: Find rejects it and the id lookups return it
  // when nothing matches.
  if (th.trackId == 0) return Error::Invalid("track id 0");
  t.id = th.trackId;
  if (!mdia) return Error::Invalid("track without media");
  MediaBoxes m;
  MP4_TRY(CollectMedia(*mdia, m));
  // A missing `hdlr` is tolerated and leaves the type at its default; a damaged one fails the
  // track.
  if (m.hdlr) {
    MP4_TRY_ASSIGN(HandlerBox hd, ParseHdlr(*m.hdlr));
    t.type = hd.handlerType;
  }
  if (!m.mdhd) return Error::Invalid("media without header");
  MP4_TRY_ASSIGN(MediaHeader mh, ParseMdhd(*m.mdhd));
  t.timeScale = mh.timeScale;
  t.duration = mh.duration;
  if (!m.stbl) return Error::Invalid("media without sample table");
  MP4_TRY(ReadSampleDescription(*m.stbl, t));
  if (t.timeScale == 0) return Error::Invalid("zero media time scale");
  MP4_TRY_ASSIGN(SampleTable st, SampleTable::Build(*m.stbl, fileSize));
  t.sampleCount = st.count();
  table = std::move(st);
  return {};
}

// A free-form item's `mean` or `name`: a full box holding the text.
std::optional<std::string> FreeformPartText(ByteReader item, FourCC type) {
  ByteReader part;
  if (!FindChild(item, type, part) || !part.Skip(4)) return std::nullopt;
  return std::string(part.rest().begin(), part.rest().end());
}

// The first readable item of each tag wins, and an unreadable one is passed over, so a later
// duplicate can still supply the value. Nothing here fails the open.
void ReadMetadataList(ByteReader ilst, Reader::Impl& impl) {
  auto& tags = impl.tags;
  std::optional<std::string> numericGenre;
  (void)ForEachChild(ilst, 5, [&](const BoxHeader& h, ByteReader item) -> Result<void> {
    if (h.type == kNumericGenreBox) {
      auto v = ParseMetadataItem(item);
      if (v.ok() && v->value.size() >= 2) {
        // Big-endian 16 bits holding the genre number plus one: the bytes 00 12 give 18, looked up
        // as ID3v1 number 17. Zero is excluded below because n - 1 would wrap around.
        const unsigned n = (static_cast<unsigned>(v->value[0]) << 8) | v->value[1];
        if (n >= 1)
          if (auto name = Id3v1GenreName(n - 1)) numericGenre = std::string(*name);
      }
      return {};
    }
    if (h.type == FourCC("----")) {
      auto mean = FreeformPartText(item, FourCC("mean"));
      auto name = FreeformPartText(item, FourCC("name"));
      auto v = ParseMetadataItem(item);
      // An item counts only with both names and a readable value; the first one of a (mean, name)
      // pair is kept.
      if (mean && name && v.ok() && !impl.FindFreeform(*mean, *name))
        impl.freeform.push_back({*mean, *name, std::string(v->value.begin(), v->value.end())});
      return {};
    }
    auto tag = TagOfMetadataBox(h.type);
    if (!tag || tags[size_t(*tag)]) return {};
    if (auto v = ParseMetadataItem(item); v.ok())
      tags[size_t(*tag)] = std::string(v->value.begin(), v->value.end());
    return {};
  });
  // Decided after the loop because the two genre items can come in either order: the text genre
  // takes precedence over the numeric one.
  auto& genre = tags[static_cast<size_t>(Tag::Genre)];
  if (!genre && numericGenre) genre = std::move(numericGenre);
}

// An ISO `meta` starts with 4 bytes of version and flags before its children, the QuickTime form
// does not. The reader is taken by value, so the caller's position does not move.
ByteReader MetaChildren(ByteReader meta) {
  if (!IsQuickTimeMeta(meta.rest())) (void)meta.Skip(4);
  return meta;
}

// Can run more than once for a movie, for a `meta` inside `udta` and for one directly in `moov`.
// Tags already set are kept, so the box that comes first in the file has precedence.
void ReadMeta(ByteReader meta, Reader::Impl& impl) {
  ByteReader ilst;
  if (FindChild(MetaChildren(meta), FourCC("ilst"), ilst)) ReadMetadataList(ilst, impl);
}

// Only a missing or damaged movie header, or a failure in walking the children, fails the movie as
// a whole.
Result<void> ParseMoov(Reader::Impl& impl, ByteReader moov) {
  bool haveMovieHeader = false;
  MP4_TRY(ForEachChild(moov, 1, [&](const BoxHeader& h, ByteReader body) -> Result<void> {
    if (h.type == FourCC("mvhd") && !haveMovieHeader) {
      MP4_TRY_ASSIGN(impl.movie, ParseMvhd(body));
      haveMovieHeader = true;
    } else if (h.type == FourCC("trak")) {
      TrackInfo t;
      std::optional<SampleTable> table;
      // The message is kept for SampleAt to return; the other tracks stay usable.
      if (auto r = ParseTrack(body, impl.source->size(), t, table); !r.ok())
        t.sampleTableError = r.error().what;
      // Both lists grow together, also for a failed track, which gets an empty table. Skipping one
      // push would pair later tracks with the wrong table, and Optimize matches `trak` boxes by
      // this order too.
      impl.tracks.push_back(std::move(t));
      impl.tables.push_back(table ? std::move(*table) : SampleTable());
    } else if (h.type == FourCC("udta")) {
      ByteReader meta;
      if (FindChild(body, FourCC("meta"), meta)) ReadMeta(meta, impl);
    } else if (h.type == FourCC("meta")) {
      ReadMeta(body, impl);
    }
    return {};
  }));
  if (!haveMovieHeader) return Error::Invalid("'moov' without movie header");
  return {};
}

Result<Reader::Impl> Parse(std::unique_ptr<ByteSource> source) {
  Reader::Impl impl;
  impl.source = std::move(source);
  const uint64_t size = impl.source->size();
  uint64_t offset = 0;
  std::optional<Error> scanError;
  std::optional<BoxHeader> moov;
  // Each step advances by the box size, so the loop relies on ReadTopLevelBoxHeader never
  // returning size 0.
  while (offset < size) {
    if (impl.topLevel.size() >= kMaxTopLevelBoxes) {
      scanError = Error::Invalid("too many top-level boxes");
      break;
    }
    auto h = ReadTopLevelBoxHeader(*impl.source, offset);
    // A read failure ends the open with its own error. A malformed or cut-off header only ends the
    // scan, since a `moov` found before it may still be usable.
    if (!h.ok()) {
      if (h.error().kind == ErrorKind::Io) return h.take_error();
      scanError = h.error();
      break;
    }
    // Only the first box is tested, which turns away other kinds of files at once.
    if (impl.topLevel.empty() && !LooksLikeBoxType(h->type))
      return Error::Invalid("not an ISO base media file");
    // The last `moov` wins. Two can exist when a new one has been appended and the old one not yet
    // freed.
    if (h->type == FourCC("moov")) moov = *h;
    impl.topLevel.push_back(*h);
    offset += h->size;
  }
  // Optimize refuses to rewrite a file whose scan stopped early.
  impl.topLevelComplete = !scanError;
  if (!moov) {
    // Not even one header could be read. An empty file never enters the loop and ends at "no
    // 'moov' box" instead.
    if (impl.topLevel.empty() && scanError) return Error::Invalid("not an ISO base media file");
    if (scanError && scanError->kind == ErrorKind::Truncated)
      return Error::Truncated("file ends before a complete 'moov'");
    return Error::Invalid("no 'moov' box");
  }
  // Must come before MoovBytes, which allocates the full size.
  if (moov->size > kMaxMoovSize) return Error::Invalid("'moov' box too large");
  impl.moov = *moov;
  MP4_TRY_ASSIGN(auto bytes, impl.MoovBytes());
  ByteReader body(bytes, moov->offset);
  if (!body.Skip(moov->headerSize)) return Error::Invalid("'moov' header cut off");
  MP4_TRY(ParseMoov(impl, body));
  // Runs after ParseMoov, when the movie's tracks are in `impl`. ParseMoov took its reader by
  // value, so `body` still stands at the first child of `moov`.
  MP4_TRY(ReadMovieFragments(impl, body));
  return impl;
}

}  // namespace

// With duplicate ids the first track is returned. `index` is written only on success, so callers
// must test the pointer before using it.
const TrackInfo* Reader::Impl::Find(uint32_t trackId, size_t* index) const {
  if (trackId == 0) return nullptr;
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (tracks[i].id == trackId) {
      if (index) *index = i;
      return &tracks[i];
    }
  }
  return nullptr;
}

// Returns the box with its header, which Parse skips itself. `moov` must be set first; the size
// limit in Parse lets the cast hold in a 32-bit build.
Result<std::vector<uint8_t>> Reader::Impl::MoovBytes() const {
  std::vector<uint8_t> bytes(static_cast<size_t>(moov.size));
  MP4_TRY(source->ReadAt(moov.offset, bytes));
  return bytes;
}

Reader::Reader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// A moved-from Reader has no Impl, and the methods below do not test for that: assign to it before
// using it again.
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

Result<Reader> Reader::Open(const std::string& path) {
  MP4_TRY_ASSIGN(auto source, ByteSource::OpenFile(path));
  MP4_TRY_ASSIGN(Impl impl, Parse(std::move(source)));
  return Reader(std::make_unique<Impl>(std::move(impl)));
}

// Copies the bytes, so the caller may release its buffer afterwards.
Result<Reader> Reader::OpenMemory(std::span<const uint8_t> bytes) {
  auto source = ByteSource::FromMemory(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  MP4_TRY_ASSIGN(Impl impl, Parse(std::move(source)));
  return Reader(std::make_unique<Impl>(std::move(impl)));
}

uint32_t Reader::MovieTimeScale() const { return impl_->movie.timeScale; }
uint64_t Reader::MovieDuration() const { return impl_->movie.duration; }
size_t Reader::TrackCount() const { return impl_->tracks.size(); }

size_t Reader::TrackCount(FourCC type) const {
  return static_cast<size_t>(std::count_if(impl_->tracks.begin(), impl_->tracks.end(),
                                           [&](const TrackInfo& t) { return t.type == type; }));
}

// An index out of range gives a shared empty TrackInfo, so the reference is valid even then.
const TrackInfo& Reader::Track(size_t index) const {
  static const TrackInfo kNone;
  return index < impl_->tracks.size() ? impl_->tracks[index] : kNone;
}
// The pointer refers into the Reader's track list and lives as long as that does; nullptr when no
// track has the id.
const TrackInfo* Reader::TrackById(uint32_t trackId) const { return impl_->Find(trackId); }

uint32_t Reader::FindTrackIdByIndex(size_t index) const {
  return index < impl_->tracks.size() ? impl_->tracks[index].id : 0;
}

std::optional<FourCC> Reader::TrackType(uint32_t trackId) const {
  const TrackInfo* t = impl_->Find(trackId);
  return t ? std::optional<FourCC>(t->type) : std::nullopt;
}

uint32_t Reader::FirstTrackOfType(FourCC type) const {
  for (const auto& t : impl_->tracks)
    if (t.type == type && t.id != 0) return t.id;
  return 0;
}

// Sample ids start at 1 and table positions at 0, so id 1 reads At(0). The stored track error is
// tested first, because the table of a failed track is empty.
Result<SampleInfo> Reader::SampleAt(uint32_t trackId, uint32_t sampleId) const {
  size_t index;
  const TrackInfo* t = impl_->Find(trackId, &index);
  if (!t) return Error::Invalid("no track " + std::to_string(trackId));
  if (!t->sampleTableError.empty()) return Error::Invalid(t->sampleTableError);
  if (sampleId == 0 || sampleId > t->sampleCount)
    return Error::Invalid("no sample " + std::to_string(sampleId) + " in track " + std::to_string(trackId));
  return impl_->tables[index].At(sampleId - 1);
}

Result<Sample> Reader::ReadSample(uint32_t trackId, uint32_t sampleId) const {
  MP4_TRY_ASSIGN(SampleInfo info, SampleAt(trackId, sampleId));
  const uint64_t size = impl_->source->size();
  // Compares by subtraction because offset + size could overflow. In a file of 1000 bytes, a
  // 200-byte sample at 900 fails, as 200 > 100. The test precedes the resize, so a damaged size
  // cannot ask for more memory than the file has bytes.
  if (info.offset > size || info.size > size - info.offset)
    return Error::Truncated("sample " + std::to_string(sampleId) + " lies past the end of the file");
  Sample s;
  static_cast<SampleInfo&>(s) = info;
  s.bytes.resize(info.size);
  MP4_TRY(impl_->source->ReadAt(info.offset, s.bytes));
  return s;
}

// Returns 0, which is no valid sample id, for an unknown or damaged track.
uint32_t Reader::SampleIdFromTime(uint32_t trackId, uint64_t time) const {
  size_t index;
  const TrackInfo* t = impl_->Find(trackId, &index);
  if (!t || !t->sampleTableError.empty()) return 0;
  return impl_->tables[index].IdFromTime(time);
}

Result<uint64_t> Reader::SampleTime(uint32_t trackId, uint32_t sampleId) const {
  MP4_TRY_ASSIGN(SampleInfo info, SampleAt(trackId, sampleId));
  return info.startTime;
}

std::optional<std::string> Reader::GetTag(Tag tag) const { return impl_->tags[static_cast<size_t>(tag)]; }

std::optional<std::string> Reader::GetFreeformTag(std::string_view mean, std::string_view name) const {
  const Impl::FreeformTag* f = impl_->FindFreeform(mean, name);
  return f ? std::optional<std::string>(f->value) : std::nullopt;
}

// Compares both names exactly, case included. ReadMetadataList also uses it to detect duplicates
// while the list grows; adding an item can invalidate a pointer returned earlier.
const Reader::Impl::FreeformTag* Reader::Impl::FindFreeform(std::string_view mean,
                                                            std::string_view name) const {
  for (const auto& f : freeform)
    if (f.mean == mean && f.name == name) return &f;
  return nullptr;
}
// Judged by the `moof` boxes met in the top-level scan, so one that lies after the point where the
// scan stopped does not count.
bool Reader::IsFragmented() const {
  return std::any_of(impl_->topLevel.begin(), impl_->topLevel.end(),
                     [](const BoxHeader& h) { return h.type == FourCC("moof"); });
}

uint64_t Reader::FileSize() const { return impl_->source->size(); }

}  // namespace mp4
