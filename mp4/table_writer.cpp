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

void WriteSampleTables(ByteWriter& out, const SampleList& s) {
  // stts: runs of equal durations.
  {
    ByteWriter runs;
    uint32_t entries = 0;
    for (size_t i = 0; i < s.durations.size();) {
      size_t j = i;
      while (j < s.durations.size() && s.durations[j] == s.durations[i]) ++j;
      runs.U32(uint32_t(j - i));
      runs.U32(s.durations[i]);
      ++entries;
      i = j;
    }
    size_t box = out.BeginFullBox(FourCC("stts"), 0, 0);
    out.U32(entries);
    out.Bytes(runs.bytes());
    out.EndBox(box);
  }
  if (!s.renderingOffsets.empty()) {
    const bool negative = std::any_of(s.renderingOffsets.begin(), s.renderingOffsets.end(),
                                      [](int64_t o) { return o < 0; });
    ByteWriter runs;
    uint32_t entries = 0;
    for (size_t i = 0; i < s.renderingOffsets.size();) {
      size_t j = i;
      while (j < s.renderingOffsets.size() && s.renderingOffsets[j] == s.renderingOffsets[i]) ++j;
      runs.U32(uint32_t(j - i));
      runs.U32(uint32_t(s.renderingOffsets[i]));
      ++entries;
      i = j;
    }
    size_t box = out.BeginFullBox(FourCC("ctts"), negative ? 1 : 0, 0);
    out.U32(entries);
    out.Bytes(runs.bytes());
    out.EndBox(box);
  }
  if (!s.sync.empty()) {
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < s.sync.size(); ++i)
      if (s.sync[i]) ids.push_back(uint32_t(i + 1));
    size_t box = out.BeginFullBox(FourCC("stss"), 0, 0);
    out.U32(uint32_t(ids.size()));
    for (uint32_t id : ids) out.U32(id);
    out.EndBox(box);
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
    runs.U32(uint32_t(i + 1));
    runs.U32(chunks[i].sampleCount);
    runs.U32(chunks[i].descriptionIndex);
    ++entries;
  }
  size_t box = out.BeginFullBox(FourCC("stsc"), 0, 0);
  out.U32(entries);
  out.Bytes(runs.bytes());
  out.EndBox(box);

  const bool wide = std::any_of(chunks.begin(), chunks.end(),
                                [](const SampleTable::Chunk& c) { return c.offset > UINT32_MAX; });
  box = out.BeginFullBox(wide ? FourCC("co64") : FourCC("stco"), 0, 0);
  out.U32(uint32_t(chunks.size()));
  for (const auto& c : chunks) {
    if (wide) out.U64(c.offset);
    else out.U32(uint32_t(c.offset));
  }
  out.EndBox(box);
}

}  // namespace mp4
