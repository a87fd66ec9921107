#include "mp4/fragments.h"

#include <bit>
#include <map>

namespace mp4 {
namespace {

constexpr uint64_t kMaxMoofSize = 64ull << 20;

// tfhd flags
constexpr uint32_t kBaseDataOffset = 0x000001;
constexpr uint32_t kSampleDescriptionIndex = 0x000002;
constexpr uint32_t kDefaultDuration = 0x000008;
constexpr uint32_t kDefaultSize = 0x000010;
constexpr uint32_t kDefaultFlags = 0x000020;
constexpr uint32_t kDefaultBaseIsMoof = 0x020000;
// trun flags
constexpr uint32_t kDataOffset = 0x000001;
constexpr uint32_t kFirstSampleFlags = 0x000004;
constexpr uint32_t kSampleDuration = 0x000100;
constexpr uint32_t kSampleSize = 0x000200;
constexpr uint32_t kSampleFlags = 0x000400;
constexpr uint32_t kSampleCompositionOffset = 0x000800;
// sample flags: sample_is_non_sync_sample
constexpr uint32_t kNonSync = 0x00010000;

// The defaults a track fragment's samples take when its run does not give them.
struct SampleDefaults {
  uint32_t duration = 0, size = 0, flags = 0;
};

Error Bad(const std::string& what) { return Error::Invalid("movie fragment: " + what); }

// trex of moov/mvex, by track id.
std::map<uint32_t, SampleDefaults> TrackExtends(ByteReader moovBody) {
  // A movie without `mvex` gives an empty map, and a `trex` that is too short is passed over.
  // Since emplace does not overwrite, the first `trex` of a track id wins.
  std::map<uint32_t, SampleDefaults> defaults;
  ByteReader mvex;
  if (!FindChild(moovBody, FourCC("mvex"), mvex)) return defaults;
  (void)ForEachChild(mvex, 2, [&](const BoxHeader& h, ByteReader body) -> Result<void> {
    uint8_t version;
    uint32_t flags, trackId, descriptionIndex;
    SampleDefaults d;
    if (h.type == FourCC("trex") && ReadFullBoxHeader(body, version, flags) && body.U32(trackId) &&
        body.U32(descriptionIndex) && body.U32(d.duration) && body.U32(d.size) && body.U32(d.flags))
      defaults.emplace(trackId, d);
    return {};
  });
  return defaults;
}

// What a track's fragments have added so far that no per-sample entry accounts for: runs whose
// samples all take the defaults hold no bytes per sample, so their counts are capped as a
// constant-size sample table's are.
struct ImpliedSamples {
  uint64_t count = 0, bytes = 0;
};

struct TrackFragmentHeader {
  uint32_t flags = 0, trackId = 0;
  uint64_t baseDataOffset = 0;
  SampleDefaults defaults;
};

Result<TrackFragmentHeader> ParseTfhd(ByteReader r, const std::map<uint32_t, SampleDefaults>& trex) {
  TrackFragmentHeader h;
  uint8_t version;
  uint32_t descriptionIndex;
  if (!ReadFullBoxHeader(r, version, h.flags) || !r.U32(h.trackId)) return Bad("'tfhd' too short");
  // The `trex` values go in first so that the optional fields read below can replace them one by
  // one. A track without a `trex` starts from zeros.
  if (auto it = trex.find(h.trackId); it != trex.end()) h.defaults = it->second;
  // The optional fields are stored in this order without gaps, so each one present must be read
  // even if unused: descriptionIndex is read only to reach the fields behind it.
  const bool ok = (!(h.flags & kBaseDataOffset) || r.U64(h.baseDataOffset)) &&
                  (!(h.flags & kSampleDescriptionIndex) || r.U32(descriptionIndex)) &&
                  (!(h.flags & kDefaultDuration) || r.U32(h.defaults.duration)) &&
                  (!(h.flags & kDefaultSize) || r.U32(h.defaults.size)) &&
                  (!(h.flags & kDefaultFlags) || r.U32(h.defaults.flags));
  if (!ok) return Bad("'tfhd' too short");
  return h;
}

std::optional<uint64_t> ParseTfdt(ByteReader r) {
  uint8_t version;
  uint32_t flags;
  uint64_t time;
  if (!ReadFullBoxHeader(r, version, flags) || !r.UVar(time, version == 1)) return std::nullopt;
  return time;
}

// One `trun`: its samples, from `dataStart` on (the run's data offset, when it has one, counts
// from `base`). Returns where the run's data ends.
Result<uint64_t> ReadTrackRun(ByteReader r, uint64_t base, uint64_t dataStart, const SampleDefaults& defaults,
                              std::optional<uint64_t> startTime, uint64_t fileSize, ImpliedSamples& implied,
                              SampleTable& table) {
  uint8_t version;
  uint32_t flags, count;
  if (!ReadFullBoxHeader(r, version, flags) || !r.U32(count)) return Bad("'trun' too short");
  if (flags & kDataOffset) {
    uint32_t raw;
    if (!r.U32(raw)) return Bad("'trun' too short");
    const auto offset = static_cast<int64_t>(static_cast<int32_t>(raw));
    if ((offset < 0 && static_cast<uint64_t>(-offset) > base) ||
        (offset > 0 && base > UINT64_MAX - static_cast<uint64_t>(offset)))
      return Bad("run data offset outside the file");
    dataStart = base + static_cast<uint64_t>(offset);
  }
  uint32_t firstFlags = defaults.flags;
  if ((flags & kFirstSampleFlags) && !r.U32(firstFlags)) return Bad("'trun' too short");
  const uint32_t entrySize =
      4 * static_cast<uint32_t>(std::popcount(
              flags & (kSampleDuration | kSampleSize | kSampleFlags | kSampleCompositionOffset)));
  if (!r.Holds(count, entrySize)) return Bad("'trun' sample count larger than its entries");
  if (!(flags & kSampleSize)) {
    implied.count += count;
    implied.bytes += static_cast<uint64_t>(count) * defaults.size;
    if (implied.count > SampleTable::MaxImpliedSamples(defaults.size, fileSize) ||
        (defaults.size != 0 && implied.bytes > fileSize))
      return Bad("runs of default-size samples claim more than the file holds");
  }
  uint64_t offset = dataStart;
  for (uint32_t i = 0; i < count; ++i) {
    SampleTable::FragmentSample s;
    s.duration = defaults.duration;
    s.size = defaults.size;
    uint32_t sampleFlags = i == 0 ? firstFlags : defaults.flags, composition = 0;
    if (((flags & kSampleDuration) && !r.U32(s.duration)) || ((flags & kSampleSize) && !r.U32(s.size)) ||
        ((flags & kSampleFlags) && !r.U32(sampleFlags)) ||
        ((flags & kSampleCompositionOffset) && !r.U32(composition)))
      return Bad("'trun' entries cut off");
    if (i == 0 && (flags & kSampleFlags) && (flags & kFirstSampleFlags)) sampleFlags = firstFlags;
    s.compositionOffset = version == 0 ? static_cast<int64_t>(composition)
                                       : static_cast<int64_t>(static_cast<int32_t>(composition));
    s.isSync = !(sampleFlags & kNonSync);
    s.offset = offset;
    s.startsRun = i == 0;
    if (i == 0) s.startTime = startTime;
    if (s.offset > fileSize || s.size > fileSize - s.offset) return Bad("sample data outside the file");
    MP4_TRY(table.Append(s));
    offset += s.size;  // Append checked that this does not overflow
  }
  return offset;
}

// One `traf`: its header, decode time and runs. `previousEnd` is where the data of the track
// fragment before it in the same `moof` ended (none for the first).
Result<uint64_t> ReadTrackFragment(const TrackFragmentHeader& h, ByteReader traf, uint64_t moofOffset,
                                   std::optional<uint64_t> previousEnd, uint64_t fileSize,
                                   ImpliedSamples& implied, SampleTable& table) {
  // An explicit offset comes first. Without one, the base is the start of the `moof` if the flag
  // asks for it or no earlier end is known, and otherwise the end of the previous track fragment's
  // data.
  uint64_t base = moofOffset;
  if (h.flags & kBaseDataOffset) base = h.baseDataOffset;
  else if (!(h.flags & kDefaultBaseIsMoof) && previousEnd) base = *previousEnd;
  std::optional<uint64_t> startTime;
  ByteReader tfdt;
  if (FindChild(traf, FourCC("tfdt"), tfdt)) {
    startTime = ParseTfdt(tfdt);
    if (!startTime) return Bad("'tfdt' too short");
  }
  // `end` moves from run to run as the start for a run without its own offset, while `base` stays
  // fixed because stored run offsets count from it.
  uint64_t end = base;
  MP4_TRY(ForEachChild(traf, 3, [&](const BoxHeader& child, ByteReader body) -> Result<void> {
    if (child.type != FourCC("trun")) return {};
    MP4_TRY_ASSIGN(end, ReadTrackRun(body, base, end, h.defaults, startTime, fileSize, implied, table));
    startTime.reset();  // later runs follow on
    return {};
  }));
  return end;
}

}  // namespace

Result<void> ReadMovieFragments(Reader::Impl& impl, ByteReader moovBody) {
  const auto trex = TrackExtends(moovBody);
  const uint64_t fileSize = impl.source->size();
  std::vector<ImpliedSamples> implied(impl.tracks.size());
  std::vector<bool> added(impl.tracks.size(), false);
  std::vector<uint32_t> before(impl.tracks.size());  // each track's samples before this `moof`
  // The fragments after a damaged one, read for the track's length alone.
  std::vector<SampleTable> lost(impl.tracks.size());
  std::vector<ImpliedSamples> lostImplied(impl.tracks.size());
  // A damaged fragment ends its track there: the samples before it stay, none after it is
  // added, so it never plays with a hole.
  auto fail = [&](size_t index, const Error& e) {
    impl.tracks[index].fragmentError = e.what;
    impl.tables[index].Truncate(before[index]);
  };
  // A `moof` that cannot be walked may hold samples of any track: all end there.
  auto failFragmented = [&](const Error& e) {
    for (size_t i = 0; i < impl.tracks.size(); ++i)
      if (impl.tracks[i].sampleTableError.empty() && impl.tracks[i].fragmentError.empty()) fail(i, e);
  };

  for (const BoxHeader& box : impl.topLevel) {
    if (box.type != FourCC("moof")) continue;
    for (size_t i = 0; i < impl.tracks.size(); ++i) before[i] = impl.tables[i].count();
    if (box.size > kMaxMoofSize) {
      failFragmented(Bad("'moof' box too large"));
      continue;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(box.size));
    MP4_TRY(impl.source->ReadAt(box.offset, bytes));
    ByteReader moof(bytes, box.offset);
    (void)moof.Skip(box.headerSize);
    std::optional<uint64_t> previousEnd;
    auto walked = ForEachChild(moof, 1, [&](const BoxHeader& h, ByteReader traf) -> Result<void> {
      if (h.type != FourCC("traf")) return {};
      ByteReader tfhdBody;
      if (!FindChild(traf, FourCC("tfhd"), tfhdBody)) return Bad("track fragment without header");
      MP4_TRY_ASSIGN(TrackFragmentHeader tfhd, ParseTfhd(tfhdBody, trex));
      size_t index;
      if (!impl.Find(tfhd.trackId, &index) || !impl.tracks[index].sampleTableError.empty()) return {};
      if (!impl.tracks[index].fragmentError.empty()) {
        auto end =
            ReadTrackFragment(tfhd, traf, box.offset, previousEnd, fileSize, lostImplied[index], lost[index]);
        if (end) previousEnd = *end;
        return {};
      }
      auto end = ReadTrackFragment(tfhd, traf, box.offset, previousEnd, fileSize, implied[index],
                                   impl.tables[index]);
      if (!end) {
        fail(index, end.error());
        return {};
      }
      previousEnd = *end;
      added[index] = true;
      return {};
    });
    if (!walked) failFragmented(walked.error());
  }

  for (size_t i = 0; i < impl.tracks.size(); ++i) {
    TrackInfo& t = impl.tracks[i];
    if ((!added[i] && t.fragmentError.empty()) || !t.sampleTableError.empty()) continue;
    t.sampleCount = impl.tables[i].count();
    // The movie's own duration covers what it lists; the fragments come after, those lost to
    // damage included, so that the samples fall short of it.
    t.duration = std::max({t.duration, impl.tables[i].totalDuration(), lost[i].totalDuration()});
  }
  return {};
}

}  // namespace mp4
