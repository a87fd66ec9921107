// Optimize: rewrite a file with `moov` first and the samples interleaved by time.
#include <algorithm>
#include <cstring>

#include "mp4/box.h"
#include "mp4/box_tree.h"
#include "mp4/mp4.h"
#include "mp4/output_file.h"
#include "mp4/reader_impl.h"
#include "mp4/table_writer.h"
#include "mp4/wide_math.h"
#include "mp4/writer_impl.h"
#include "platform/files.h"
#include "platform/last_error.h"

namespace mp4 {
namespace {

constexpr size_t kCopyBufferSize = 1 << 20;

// A run of consecutive samples of one track, written as one chunk. The order of a plan is the
// order in the file: MovieFor derives the offsets from it and CopySamples writes the bytes by it,
// so both must get the same plan.
struct PlannedChunk {
  size_t track;
  SampleTable::Chunk chunk;  // firstSample, sampleCount, descriptionIndex; offset filled in later
  uint64_t startTime;        // media units of its track
  uint64_t bytes;
};

// Cross-multiplies instead of dividing, so start times in different time scales compare exactly;
// the products can exceed 64 bits, hence Wide. With a at 44100 in scale 44100 and b at 45000 in
// scale 90000 it compares 3969000000 with 1984500000, so b (0.5 s) goes before a (1 s). Equal
// times fall back to track order.
bool StartsEarlier(const PlannedChunk& a, uint32_t scaleA, const PlannedChunk& b, uint32_t scaleB) {
  const Wide x = Wide::Product(a.startTime, scaleB);
  const Wide y = Wide::Product(b.startTime, scaleA);
  return x != y ? x < y : a.track < b.track;
}

// Chunks of about half a second per track, never mixing sample descriptions.
std::vector<PlannedChunk> PlanChunks(const Reader::Impl& r) {
  std::vector<PlannedChunk> plan;
  for (size_t k = 0; k < r.tracks.size(); ++k) {
    const SampleTable& table = r.tables[k];
    const uint32_t scale = r.tracks[k].timeScale;
    for (const auto& old : table.chunks()) {
      for (uint32_t i = old.firstSample; i < old.firstSample + old.sampleCount; ++i) {
        const SampleInfo s = table.At(i);
        PlannedChunk* current = plan.empty() || plan.back().track != k ? nullptr : &plan.back();
        // The time test avoids a division. With kChunksPerSecond at 2, a scale of 44100 and
        // samples of 1024 units, a chunk takes 22 samples: 21 * 1024 * 2 = 43008 is still below
        // the scale, 22 * 1024 * 2 = 45056 is not.
        if (!current || current->chunk.descriptionIndex != old.descriptionIndex ||
            (s.startTime - current->startTime) * kChunksPerSecond >= scale) {
          plan.push_back({k, {i, 0, 0, old.descriptionIndex}, s.startTime, 0});
          current = &plan.back();
        }
        ++current->chunk.sampleCount;
        current->bytes += s.size;
      }
    }
  }
  // The chunks of one track must stay in sample order, because the sample tables count samples
  // from chunk to chunk. A stable sort keeps that order even where two chunks of a track start at
  // the same time.
  std::stable_sort(plan.begin(), plan.end(), [&](const PlannedChunk& a, const PlannedChunk& b) {
    return StartsEarlier(a, r.tracks[a.track].timeScale, b, r.tracks[b.track].timeScale);
  });
  return plan;
}

// The movie with the chunk tables of every track pointing at the new layout.
Result<BoxNode> MovieFor(const BoxNode& original, const std::vector<PlannedChunk>& plan, size_t trackCount,
                         uint64_t dataStart) {
  std::vector<std::vector<SampleTable::Chunk>> chunks(trackCount);
  uint64_t offset = dataStart;
  for (const auto& p : plan) {
    SampleTable::Chunk c = p.chunk;
    c.offset = offset;
    offset += p.bytes;
    chunks[p.track].push_back(c);
  }
  BoxNode moov = original;
  // ParseMoov adds one track per `trak` in file order, even for a damaged one, so the k-th `trak`
  // here is track k of the plan.
  size_t k = 0;
  for (auto& trak : moov.children) {
    if (trak.type != FourCC("trak")) continue;
    if (k >= trackCount) return Error::Invalid("track list changed");
    BoxNode* stbl = trak.Path({FourCC("mdia"), FourCC("minf"), FourCC("stbl")});
    if (!stbl) return Error::Invalid("track without sample table");
    ByteWriter tables;
    WriteChunkTables(tables, chunks[k++]);
    std::vector<BoxNode> fresh;
    MP4_TRY(
        ForEachChild(ByteReader(tables.bytes()), 0, [&](const BoxHeader& h, ByteReader body) -> Result<void> {
          fresh.push_back(
              BoxNode::Leaf(h.type, std::vector<uint8_t>(body.rest().begin(), body.rest().end())));
          return {};
        }));
    auto& c = stbl->children;
    // The place of `stsc` is noted before the removals shift the children. Without an `stsc` it is
    // the end of the list; the clamp below keeps the index valid once boxes are gone.
    auto at = std::find_if(c.begin(), c.end(), [](const BoxNode& n) { return n.type == FourCC("stsc"); });
    const size_t position = static_cast<size_t>(at - c.begin());
    for (FourCC t : {FourCC("stsc"), FourCC("stco"), FourCC("co64")}) stbl->RemoveChildren(t);
    c.insert(c.begin() + std::min(position, c.size()), fresh.begin(), fresh.end());
  }
  return moov;
}

// Copies `size` bytes from `offset` on in pieces of at most kCopyBufferSize: a box or run may
// be larger than memory, or than a size_t holds in the 32-bit build.
Result<void> CopyRange(const ByteSource& source, uint64_t offset, uint64_t size, OutputFile& out,
                       std::vector<uint8_t>& buffer) {
  while (size > 0) {
    buffer.resize(static_cast<size_t>(std::min<uint64_t>(size, kCopyBufferSize)));
    MP4_TRY(source.ReadAt(offset, buffer));
    MP4_TRY(out.Append(buffer));
    offset += buffer.size();
    size -= buffer.size();
  }
  return {};
}

// Joins samples that are adjacent in the source into one run, so that many small samples cost one
// read. Samples at 1000 (300 bytes) and 1300 (200 bytes) form the run 1000 to 1500; a next sample
// at 9000 writes that run out and starts another.
Result<void> CopySamples(const Reader::Impl& r, const std::vector<PlannedChunk>& plan, OutputFile& out) {
  std::vector<uint8_t> buffer;
  uint64_t runStart = 0, runEnd = 0;
  auto flush = [&]() -> Result<void> {
    MP4_TRY(CopyRange(*r.source, runStart, runEnd - runStart, out, buffer));
    runStart = runEnd;
    return {};
  };
  for (const auto& p : plan) {
    const SampleTable& table = r.tables[p.track];
    for (uint32_t i = p.chunk.firstSample; i < p.chunk.firstSample + p.chunk.sampleCount; ++i) {
      const SampleInfo s = table.At(i);
      // A sample larger than the buffer becomes a run of its own, which CopyRange splits. Before
      // the first sample the run is empty, so that flush writes nothing.
      if (s.offset != runEnd || runEnd - runStart + s.size > kCopyBufferSize) {
        MP4_TRY(flush());
        runStart = runEnd = s.offset;
      }
      runEnd += s.size;
    }
  }
  return flush();
}

// Boxes that stay besides `moov` and the media data: `ftyp` first (the leading ones, before the
// movie), then the rest in order.
struct KeptBoxes {
  std::vector<BoxHeader> boxes;
  size_t leading = 0;
  uint64_t leadingBytes = 0, trailingBytes = 0;
};

// `moov` and `mdat` are left out because WriteOptimized writes them anew. The partition is stable,
// so the remaining boxes keep their order, and the two byte sums go into the offset at which the
// media data starts.
KeptBoxes KeptTopLevel(const Reader::Impl& r) {
  KeptBoxes k;
  for (const auto& h : r.topLevel) {
    static constexpr FourCC kDropped[] = {"moov", "mdat", "free", "skip", "wide"};
    if (std::find(std::begin(kDropped), std::end(kDropped), h.type) == std::end(kDropped))
      k.boxes.push_back(h);
  }
  auto isFileType = [](const BoxHeader& h) { return h.type == FourCC("ftyp"); };
  std::stable_partition(k.boxes.begin(), k.boxes.end(), isFileType);
  k.leading = static_cast<size_t>(std::count_if(k.boxes.begin(), k.boxes.end(), isFileType));
  for (size_t i = 0; i < k.boxes.size(); ++i)
    (i < k.leading ? k.leadingBytes : k.trailingBytes) += k.boxes[i].size;
  return k;
}

// Settles the whole layout before the first byte goes out, because `moov` precedes the samples it
// points at. The output order is `ftyp`, `moov`, the other kept boxes, the `mdat` header, then the
// samples.
Result<void> WriteOptimized(const Reader::Impl& r, const std::string& path, OutputFile& out) {
  MP4_TRY_ASSIGN(const BoxNode original, WholeMovie(r));
  const KeptBoxes kept = KeptTopLevel(r);
  const size_t leading = kept.leading;
  const uint64_t leadingBytes = kept.leadingBytes, trailingBytes = kept.trailingBytes;

  const std::vector<PlannedChunk> plan = PlanChunks(r);
  uint64_t dataBytes = 0;
  for (const auto& p : plan) dataBytes += p.bytes;
  // The 32-bit size field of `mdat` counts its own 8 header bytes: 4294967287 data bytes give
  // 4294967295 and still fit, one more needs the 16-byte header.
  const uint64_t mdatHeader = dataBytes + 8 > UINT32_MAX ? 16 : 8;

  // The movie's size depends on the offsets it holds (32 or 64 bits): settle it first.
  uint64_t moovSize = r.moov.size;
  BoxNode moov;
  // Repeats until the movie built for an assumed size really has that size. With 32 leading bytes,
  // no trailing ones and an 8-byte header, an old `moov` of 10000 bytes puts the data at 10040; if
  // the result is 9500 bytes long, the next round uses 9540. It gives up after ten layouts.
  for (int round = 0;; ++round) {
    MP4_TRY_ASSIGN(moov, MovieFor(original, plan, r.tracks.size(),
                                  leadingBytes + moovSize + trailingBytes + mdatHeader));
    if (moov.Size() == moovSize) break;
    moovSize = moov.Size();
    if (round > 8) return Error::Invalid("movie layout does not settle");
  }

  std::vector<uint8_t> buffer;
  auto copyBox = [&](const BoxHeader& h) { return CopyRange(*r.source, h.offset, h.size, out, buffer); };
  for (size_t i = 0; i < leading; ++i) MP4_TRY(copyBox(kept.boxes[i]));
  ByteWriter m;
  moov.Serialize(m);
  MP4_TRY(out.Append(m.bytes()));
  for (size_t i = leading; i < kept.boxes.size(); ++i) MP4_TRY(copyBox(kept.boxes[i]));
  ByteWriter header;
  if (mdatHeader == 8) {
    header.U32(static_cast<uint32_t>(dataBytes + 8));
    header.Type(FourCC("mdat"));
  } else {
    // A size of 1 says that the real size follows the type as 64 bits.
    header.U32(1);
    header.Type(FourCC("mdat"));
    header.U64(dataBytes + 16);
  }
  MP4_TRY(out.Append(header.bytes()));
  // The chunk offsets already written assume that the first sample lands exactly here.
  if (out.position() != leadingBytes + moovSize + trailingBytes + mdatHeader)
    return Error::Invalid("layout mismatch while optimising " + path);
  MP4_TRY(CopySamples(r, plan, out));
  // The bytes must be on the disk before Optimize renames this file over the original.
  return out.Sync();
}

// Writes the rewritten file beside `path`; `temp` receives its name. The reader, and with it
// the open file, is gone when this returns: Windows replaces no file that is open.
Result<void> WriteOptimizedBeside(const std::string& path, std::string& temp) {
  MP4_TRY_ASSIGN(Reader reader, Reader::Open(path));
  const Reader::Impl& r = ReaderAccess::Of(reader);
  // Reader::Open accepts such a file if it found a `moov`, but only boxes it has scanned are
  // copied, so a rewrite would lose the rest.
  if (!r.topLevelComplete) return Error::Invalid("the file ends inside a box; not rewritten");
  MP4_TRY_ASSIGN(OutputFile out, OutputFile::CreateBeside(path, temp));
  Result<void> written = WriteOptimized(r, path, out);
  if (written.ok()) written = out.Close();
  if (!written.ok()) {
    (void)out.Close();
    platform::DeleteFile(temp.c_str());
  }
  return written;
}

}  // namespace

Result<void> Optimize(const std::string& path) {
  std::string temp;
  MP4_TRY(WriteOptimizedBeside(path, temp));
  if (!platform::MoveFileReplacing(temp.c_str(), path.c_str())) {
    // The system's code is fetched before DeleteFile, which could overwrite it.
    Error error = Error::Io(platform::GetLastError(), "cannot rename " + temp + " over " + path);
    platform::DeleteFile(temp.c_str());
    return error;
  }
  return {};
}

}  // namespace mp4
