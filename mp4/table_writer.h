// Writing sample tables: the samples of a track as compact `stbl` boxes.
#pragma once

#include <cstdint>
#include <vector>

#include "mp4/byte_writer.h"
#include "mp4/sample_table.h"

namespace mp4 {

/// Chunks hold about 1/kChunksPerSecond seconds of media, so a reader never seeks far within one.
inline constexpr uint64_t kChunksPerSecond = 2;

/// The samples of a track in the form the writer collects them.
struct SampleList {
  std::vector<uint32_t> sizes;
  std::vector<uint32_t> durations;
  std::vector<int64_t> renderingOffsets;  // empty while every offset is 0
  std::vector<bool> sync;                 // empty while every sample is a sync sample
  std::vector<SampleTable::Chunk> chunks;

  uint32_t count() const { return static_cast<uint32_t>(sizes.size()); }
  uint64_t totalDuration() const;
  uint64_t totalBytes() const;
};

/// `stts` (run-length), `ctts` (when an offset is not 0), `stss` (when a sample is not a sync
/// sample), `stsz`, then the chunk tables.
void WriteSampleTables(ByteWriter& out, const SampleList& samples);
/// `stsc` (run-length over the chunks) and `stco`, or `co64` when an offset passes 4 GiB.
void WriteChunkTables(ByteWriter& out, const std::vector<SampleTable::Chunk>& chunks);

}  // namespace mp4
