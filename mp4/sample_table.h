// SampleTable: the per-sample index of one track, built from its `stbl` tables.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "mp4/byte_reader.h"
#include "mp4/result.h"
#include "mp4/types.h"

namespace mp4 {

struct SampleToChunkEntry;

/// Built once when a file is opened (linear in the size of the tables); afterwards a sample's
/// offset, size and times are array lookups and time → sample is a binary search.
class SampleTable {
 public:
  static constexpr uint32_t kMaxConstantSizeSamples = 1u << 22;
  static constexpr uint32_t kMaxEmptySamples = 1u << 16;

  /// A run of consecutive samples stored together, as `stsc`/`stco` describe it.
  struct Chunk {
    uint32_t firstSample = 0;  // 0-based index of its first sample
    uint32_t sampleCount = 0;
    uint64_t offset = 0;
    uint32_t descriptionIndex = 1;
  };

  /// A table that gives one size for all its samples holds no per-sample bytes, so its count is
  /// not bounded by the table: at most this many samples of `size` bytes are believed of a
  /// file of `fileSize` bytes, which keeps the per-sample index proportionate.
  static uint64_t MaxImpliedSamples(uint32_t size, uint64_t fileSize);

  /// Reads `stsz`/`stz2`, `stts`, `ctts`, `stss`, `stsc` and `stco`/`co64` from the body of
  /// `stbl`. Invalid when a table is damaged or the tables disagree about the samples.
  static Result<SampleTable> Build(ByteReader stbl, uint64_t fileSize);

  /// One sample of a movie fragment, where its run put it.
  struct FragmentSample {
    uint64_t offset = 0;
    uint32_t size = 0;
    uint32_t duration = 0;
    int64_t compositionOffset = 0;
    bool isSync = true;
    bool startsRun = false;             // the first of its run: a chunk of its own
    std::optional<uint64_t> startTime;  // the fragment's decode time, for its first sample
  };
  /// Appends a fragment's sample after the last one. It starts where the table ends; a later
  /// start time is a gap, given to the sample before (or the start of an empty table), an
  /// earlier one is ignored. Invalid when the count, the times or a gap would overflow.
  Result<void> Append(const FragmentSample& s);

  /// Drops the samples from 0-based `count` on (no more than there are).
  void Truncate(uint32_t count);

  uint32_t count() const { return count_; }
  /// Sample at 0-based `index` < count().
  SampleInfo At(uint32_t index) const;
  /// 1-based id of the sample whose decoding interval holds `time`; 0 when none does.
  uint32_t IdFromTime(uint64_t time) const;
  /// Sum of all sample durations.
  uint64_t totalDuration() const { return times_.empty() ? 0 : times_.back(); }
  const std::vector<Chunk>& chunks() const { return chunks_; }
  bool hasCompositionOffsets() const { return !compositionOffsets_.empty(); }
  bool allSync() const { return sync_.empty(); }

 private:
  // The steps of Build, one a table; each fills its members for the count_ samples.
  Result<void> ReadTimes(ByteReader stts);
  Result<void> ReadCompositionOffsets(ByteReader ctts);
  Result<void> ReadSyncSamples(ByteReader stss);
  Result<void> ReadChunks(const std::vector<SampleToChunkEntry>& runs,
                          const std::vector<uint64_t>& chunkOffsets);
  uint32_t SizeOf(uint32_t index) const { return sizes_.empty() ? constantSize_ : sizes_[index]; }

  uint32_t count_ = 0;
  uint32_t constantSize_ = 0;
  std::vector<uint32_t> sizes_;              // empty when every sample is constantSize_
  std::vector<uint64_t> offsets_;            // per sample
  std::vector<uint64_t> times_;              // per sample, plus the end time
  std::vector<int64_t> compositionOffsets_;  // per sample, or empty
  std::vector<bool> sync_;                   // per sample, or empty when all are sync samples
  std::vector<Chunk> chunks_;
};

}  // namespace mp4
