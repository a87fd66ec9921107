/*
 * Encodes a track's samples as the boxes of its sample table, merging equal neighbours into runs.
 * The number of runs is known only at the end, so entries collect in a side buffer and WriteTable
 * then puts the count before them. An empty offset or sync list leaves its box out.
 */
#include "mp4/table_writer.h"

#include <algorithm>

namespace mp4 {

uint64_t SampleList::totalDuration() const {
  uint64_t t = 0;
  for (uint32_t d : durations) t += d;
  return t;
}

uint64_t SampleList::totalBytes() const {
  uint64_t t = 0;
  for (uint32_t s : sizes) t += s;
  return t;
}

namespace {

// A full box of `entries` table entries already written to `body`.
void WriteTable(ByteWriter& out, FourCC type, uint8_t version, uint32_t entries, const ByteWriter& body) {
  size_t box = out.BeginFullBox(type, version, 0);
  out.U32(entries);
  out.Bytes(body.bytes());
  out.EndBox(box);
}

// `stts` and `ctts`: each run of equal values as (run length, value).
template <class T>
void WriteRuns(ByteWriter& out, FourCC type, uint8_t version, const std::vector<T>& values) {
  ByteWriter runs;
  uint32_t entries = 0;
  // Durations 1024, 1024, 1024, 512 become (3, 1024) and (1, 512). Since j starts at i, a run has
  // at least one value and the loop moves on.
  for (size_t i = 0; i < values.size();) {
    size_t j = i;
    while (j < values.size() && values[j] == values[i]) ++j;
    runs.U32(static_cast<uint32_t>(j - i));
    // The cast keeps the low 32 bits, so an offset of -2 is stored as 0xFFFFFFFE, which a version
    // 1 `ctts` reads as signed.
    runs.U32(static_cast<uint32_t>(values[i]));
    ++entries;
    i = j;
  }
  WriteTable(out, type, version, entries, runs);
}

}  // namespace

void WriteSampleTables(ByteWriter& out, const SampleList& s) {
  WriteRuns(out, FourCC("stts"), 0, s.durations);
  if (!s.renderingOffsets.empty()) {
    const bool negative =
        std::any_of(s.renderingOffsets.begin(), s.renderingOffsets.end(), [](int64_t o) { return o < 0; });
    WriteRuns(out, FourCC("ctts"), negative ? 1 : 0, s.renderingOffsets);
  }
  if (!s.sync.empty()) {
    ByteWriter ids;
    uint32_t entries = 0;
    for (size_t i = 0; i < s.sync.size(); ++i) {
      if (!s.sync[i]) continue;
      // Sample numbers in `stss` start at 1. With no sync sample the box is still written, with no
      // entries, because a missing box would mean that all are.
      ids.U32(static_cast<uint32_t>(i + 1));
      ++entries;
    }
    WriteTable(out, FourCC("stss"), 0, entries, ids);
  }
  WriteChunkTables(out, s.chunks);
  size_t box = out.BeginFullBox(FourCC("stsz"), 0, 0);
  out.U32(0);  // sizes listed one by one
  out.U32(s.count());
  for (uint32_t size : s.sizes) out.U32(size);
  out.EndBox(box);
}

void WriteChunkTables(ByteWriter& out, const std::vector<SampleTable::Chunk>& chunks) {
  ByteWriter runs;
  uint32_t entries = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (i > 0 && chunks[i].sampleCount == chunks[i - 1].sampleCount &&
        chunks[i].descriptionIndex == chunks[i - 1].descriptionIndex)
      continue;
    // An entry holds its first chunk's 1-based number, not a run length, and applies until the
    // next entry. Chunks of 10, 10 and 7 samples with one description give entries at chunks 1 and
    // 3.
    runs.U32(static_cast<uint32_t>(i + 1));
    runs.U32(chunks[i].sampleCount);
    runs.U32(chunks[i].descriptionIndex);
    ++entries;
  }
  WriteTable(out, FourCC("stsc"), 0, entries, runs);

  // Entries share one width, so a single offset above 0xFFFFFFFF makes the whole table 64-bit.
  const bool wide = std::any_of(chunks.begin(), chunks.end(),
                                [](const SampleTable::Chunk& c) { return c.offset > UINT32_MAX; });
  size_t box = out.BeginFullBox(wide ? FourCC("co64") : FourCC("stco"), 0, 0);
  out.U32(static_cast<uint32_t>(chunks.size()));
  for (const auto& c : chunks) {
    if (wide) out.U64(c.offset);
    else out.U32(static_cast<uint32_t>(c.offset));
  }
  out.EndBox(box);
}

}  // namespace mp4
