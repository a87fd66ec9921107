// SampleTable: the per-sample index of one track, built from its `stbl` tables.
#pragma once

#include <cstdint>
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
  /// A run of consecutive samples stored together, as `stsc`/`stco` describe it.
  struct Chunk {
    uint32_t firstSample = 0;  // 0-based index of its first sample
    uint32_t sampleCount = 0;
    uint64_t offset = 0;
    uint32_t descriptionIndex = 1;
  };

  /// Reads `stsz`/`stz2`, `stts`, `ctts`, `stss`, `stsc` and `stco`/`co64` from the body of
  /// `stbl`. Invalid when a table is damaged or the tables disagree about the samples.
  static Result<SampleTable> Build(ByteReader stbl, uint64_t fileSize);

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
