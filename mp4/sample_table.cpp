/*
 * Turns the sample tables of a track's `stbl` box into flat per-sample arrays, so that later
 * lookups need no run decoding. Build reads the sizes first, because they fix the sample count the
 * other steps are checked against or sized by, and places the samples in chunks last, because that
 * sums the sizes. Append then extends the same arrays one fragment sample at a time, and Truncate
 * cuts them back. An empty size, composition offset or sync array stands for a default shared by
 * all samples, so code that changes the count must keep the filled arrays in step.
 */
#include "mp4/sample_table.h"

#include <algorithm>
#include <cassert>
#include <optional>

#include "mp4/box.h"
#include "mp4/boxes.h"

namespace mp4 {
namespace {

// The unparsed body of each table; nullopt when the box is absent, which Build accepts for `ctts`
// and `stss`.
struct StblBoxes {
  std::optional<ByteReader> stsz, stz2, stts, ctts, stss, stsc, stco, co64;
};

// The first of each table `stbl` holds; later copies are ignored.
Result<StblBoxes> FindTables(ByteReader stbl) {
  StblBoxes b;
  MP4_TRY(ForEachChild(stbl, 0, [&](const BoxHeader& h, ByteReader body) -> Result<void> {
    std::optional<ByteReader>* slot = nullptr;
    switch (h.type.value) {
      case FourCC("stsz").value: slot = &b.stsz; break;
      case FourCC("stz2").value: slot = &b.stz2; break;
      case FourCC("stts").value: slot = &b.stts; break;
      case FourCC("ctts").value: slot = &b.ctts; break;
      case FourCC("stss").value: slot = &b.stss; break;
      case FourCC("stsc").value: slot = &b.stsc; break;
      case FourCC("stco").value: slot = &b.stco; break;
      case FourCC("co64").value: slot = &b.co64; break;
      default: return {};
    }
    if (!*slot) *slot = body;
    return {};
  }));
  return b;
}

Result<SampleSizes> ReadSizes(const StblBoxes& b, uint64_t fileSize) {
  SampleSizes sizes;
  if (b.stsz) {
    MP4_TRY_ASSIGN(sizes, ParseStsz(*b.stsz));
  } else if (b.stz2) {
    MP4_TRY_ASSIGN(sizes, ParseStz2(*b.stz2));
  } else {
    return Error::Invalid("no sample size table");
  }
  const uint32_t n = sizes.count;
  // No listed sizes but a nonzero count means one size for all samples. The count is checked here,
  // before Build sizes any array by it.
  if (sizes.sizes.empty() && n > 0) {
    if (n > SampleTable::MaxImpliedSamples(sizes.constantSize, fileSize))
      return Error::Invalid("constant sample size table claims more samples than the file holds");
  }
  return sizes;
}

// `stco` wins when both tables are present; the flag selects the entry width, 32 or 64 bits.
Result<std::vector<uint64_t>> ReadChunkOffsets(const StblBoxes& b) {
  if (b.stco) return ParseChunkOffsets(*b.stco, false);
  if (b.co64) return ParseChunkOffsets(*b.co64, true);
  return Error::Invalid("no chunk offset table");
}

}  // namespace

Result<SampleTable> SampleTable::Build(ByteReader stbl, uint64_t fileSize) {
  MP4_TRY_ASSIGN(const StblBoxes b, FindTables(stbl));
  MP4_TRY_ASSIGN(SampleSizes sizes, ReadSizes(b, fileSize));
  SampleTable t;
  t.count_ = sizes.count;
  t.constantSize_ = sizes.constantSize;
  t.sizes_ = std::move(sizes.sizes);
  // A track without samples needs none of the other tables, so their absence is no error. Append
  // can still fill the result.
  if (t.count_ == 0) return t;

  if (!b.stts) return Error::Invalid("no time-to-sample table");
  MP4_TRY(t.ReadTimes(*b.stts));
  if (b.ctts) MP4_TRY(t.ReadCompositionOffsets(*b.ctts));
  if (b.stss) MP4_TRY(t.ReadSyncSamples(*b.stss));
  if (!b.stsc) return Error::Invalid("no sample-to-chunk table");
  MP4_TRY_ASSIGN(const auto runs, ParseStsc(*b.stsc));
  MP4_TRY_ASSIGN(const auto chunkOffsets, ReadChunkOffsets(b));
  MP4_TRY(t.ReadChunks(runs, chunkOffsets));
  return t;
}

// Decoding times: the running sum of the `stts` durations, with the end time after the last.
Result<void> SampleTable::ReadTimes(ByteReader stts) {
  MP4_TRY_ASSIGN(const auto entries, ParseStts(stts));
  const uint32_t n = count_;
  times_.resize(static_cast<size_t>(n) + 1);
  // Summed in 64 bits so that large run counts cannot wrap. The exact match with n keeps the loop
  // below inside times_.
  uint64_t covered = 0;
  for (const auto& e : entries) covered += e.count;
  if (covered < n) return Error::Invalid("time-to-sample table covers fewer samples than the track has");
  if (covered > n) return Error::Invalid("time-to-sample table covers more samples than the track has");
  uint32_t i = 0;
  for (const auto& e : entries) {
    for (uint32_t k = 0; k < e.count; ++k, ++i) {
      // times_[0] stays 0. Runs of 2 samples at 1024 and 1 at 512 give 0, 1024, 2048, 2560.
      if (__builtin_add_overflow(times_[i], static_cast<uint64_t>(e.delta), &times_[i + 1]))
        return Error::Invalid("sample times overflow");
    }
  }
  return {};
}

// Samples `ctts` does not reach keep offset 0.
Result<void> SampleTable::ReadCompositionOffsets(ByteReader ctts) {
  MP4_TRY_ASSIGN(const auto entries, ParseCtts(ctts));
  const uint32_t n = count_;
  compositionOffsets_.assign(n, 0);
  uint32_t i = 0;
  for (const auto& e : entries) {
    // Entries past the last sample are cut off, not refused as in `stts`: with 5 samples, runs of
    // 3 and 4 use only 2 of the second.
    for (uint32_t k = 0; k < e.count && i < n; ++k) compositionOffsets_[i++] = e.offset;
    if (i == n) break;
  }
  return {};
}

// Ids past the last sample are ignored.
Result<void> SampleTable::ReadSyncSamples(ByteReader stss) {
  MP4_TRY_ASSIGN(const auto ids, ParseStss(stss));
  // A present but empty `stss` marks no sample as sync, while an absent one leaves sync_ empty and
  // makes them all sync.
  sync_.assign(count_, false);
  for (uint32_t id : ids)
    if (id <= count_) sync_[id - 1] = true;
  return {};
}

// Chunks from the runs of `stsc` over the chunk offsets, and each sample's offset within its chunk.
Result<void> SampleTable::ReadChunks(const std::vector<SampleToChunkEntry>& runs,
                                     const std::vector<uint64_t>& chunkOffsets) {
  const uint32_t n = count_;
  offsets_.resize(n);
  const uint64_t chunkCount = chunkOffsets.size();
  uint32_t i = 0;
  for (size_t e = 0; e < runs.size() && i < n; ++e) {
    const uint64_t first = runs[e].firstChunk;
    // A run lasts until the next run's first chunk, the final one through the last chunk. With 4
    // chunks, runs starting at 1 and 3 cover chunks 1-2 and 3-4. The minimum keeps c - 1 inside
    // chunkOffsets.
    const uint64_t end =
        e + 1 < runs.size() ? std::min<uint64_t>(runs[e + 1].firstChunk, chunkCount + 1) : chunkCount + 1;
    for (uint64_t c = first; c < end && i < n; ++c) {
      Chunk chunk;
      chunk.firstSample = i;
      chunk.offset = chunkOffsets[c - 1];
      chunk.descriptionIndex = runs[e].descriptionIndex;
      uint64_t offset = chunk.offset;
      for (uint32_t k = 0; k < runs[e].samplesPerChunk && i < n; ++k, ++i) {
        offsets_[i] = offset;
        // Samples lie back to back in a chunk: sizes 100 and 50 in a chunk at 1000 give offsets
        // 1000 and 1100.
        if (__builtin_add_overflow(offset, static_cast<uint64_t>(SizeOf(i)), &offset))
          return Error::Invalid("sample offsets overflow");
      }
      // May be less than samplesPerChunk, when the samples run out inside the chunk.
      chunk.sampleCount = i - chunk.firstSample;
      chunks_.push_back(chunk);
    }
  }
  if (i < n) return Error::Invalid("chunks hold fewer samples than the track has");
  if (chunks_.size() < chunkCount) return Error::Invalid("chunk offsets list chunks that hold no sample");
  return {};
}

uint64_t SampleTable::MaxImpliedSamples(uint32_t size, uint64_t fileSize) {
  // A 5000-byte file can hold at most 50 samples of 100 bytes. Size 0 has its own limit, as file
  // size says nothing about it and would be divided by zero.
  return size == 0 ? kMaxEmptySamples : std::min<uint64_t>(kMaxConstantSizeSamples, fileSize / size);
}

Result<void> SampleTable::Append(const FragmentSample& s) {
  if (count_ == UINT32_MAX) return Error::Invalid("too many samples");
  if (times_.empty()) times_.push_back(s.startTime.value_or(0));
  if (count_ > 0 && s.startTime && *s.startTime > times_.back()) {
    // The gap belongs to the sample before, whose duration must still fit 32 bits.
    if (*s.startTime - times_[count_ - 1] > UINT32_MAX) return Error::Invalid("fragment time gap too large");
    // Moving the end time lengthens the previous sample: if it starts at 1000 and ends at 2000, a
    // start of 2500 makes its duration 1500.
    times_.back() = *s.startTime;
  }
  uint64_t end;
  if (__builtin_add_overflow(times_.back(), static_cast<uint64_t>(s.duration), &end))
    return Error::Invalid("sample times overflow");
  uint64_t last;
  if (__builtin_add_overflow(s.offset, static_cast<uint64_t>(s.size), &last))
    return Error::Invalid("sample offsets overflow");

  if (count_ == 0 && sizes_.empty()) constantSize_ = s.size;
  // The first differing size ends the shared one: after two samples of 100, an 80 turns sizes_
  // into 100, 100, 80. Offsets and sync flags below are backfilled likewise, using count_ before
  // it is raised.
  if (sizes_.empty() && s.size != constantSize_) sizes_.assign(count_, constantSize_);
  if (!sizes_.empty()) sizes_.push_back(s.size);
  offsets_.push_back(s.offset);
  times_.push_back(end);
  if (s.compositionOffset != 0 && compositionOffsets_.empty()) compositionOffsets_.assign(count_, 0);
  if (!compositionOffsets_.empty()) compositionOffsets_.push_back(s.compositionOffset);
  if (!s.isSync && sync_.empty()) sync_.assign(count_, true);
  if (!sync_.empty()) sync_.push_back(s.isSync);
  if (s.startsRun || chunks_.empty()) chunks_.push_back({count_, 0, s.offset, 1});
  ++chunks_.back().sampleCount;
  ++count_;
  return {};
}

void SampleTable::Truncate(uint32_t count) {
  if (count >= count_) return;
  count_ = count;
  if (!sizes_.empty()) sizes_.resize(count);
  offsets_.resize(count);
  times_.resize(count == 0 ? 0 : static_cast<size_t>(count) + 1);
  if (!compositionOffsets_.empty()) compositionOffsets_.resize(count);
  if (!sync_.empty()) sync_.resize(count);
  std::erase_if(chunks_, [count](const Chunk& c) { return c.firstSample >= count; });
  // Only the last remaining chunk can straddle the cut: chunks of 3 samples starting at 0 and 3,
  // cut to 4, keep 3 and 1.
  if (!chunks_.empty()) chunks_.back().sampleCount = count - chunks_.back().firstSample;
}

SampleInfo SampleTable::At(uint32_t index) const {
  // Callers look up ids they have checked against count(); past it the arrays end.
  assert(index < count_);
  SampleInfo s;
  s.offset = offsets_[index];
  s.size = SizeOf(index);
  s.startTime = times_[index];
  // The extra end time in times_ makes index + 1 valid for the last sample too.
  s.duration = static_cast<uint32_t>(times_[index + 1] - times_[index]);
  s.renderingOffset = compositionOffsets_.empty() ? 0 : compositionOffsets_[index];
  s.isSync = sync_.empty() || sync_[index];
  return s;
}

uint32_t SampleTable::IdFromTime(uint64_t time) const {
  if (count_ == 0) return 0;
  // The end time is left out of the search. For starts 0, 10, 10 and end 20, time 10 stops past
  // index 2 and yields id 3, skipping the zero-duration sample.
  auto it = std::upper_bound(times_.begin(), times_.begin() + count_, time);
  // Reached when the first sample starts after `time`, as a first fragment with a nonzero start
  // time allows.
  if (it == times_.begin()) return 0;
  const size_t index = static_cast<size_t>(it - times_.begin()) - 1;
  if (time >= times_[index + 1]) return 0;  // past the end (or a zero-duration final sample)
  return static_cast<uint32_t>(index + 1);
}

}  // namespace mp4
