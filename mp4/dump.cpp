// DumpBoxes: the box tree of a file as text, one line per box, for people and golden tests.
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <sstream>

#include "mp4/box.h"
#include "mp4/boxes.h"
#include "mp4/metadata.h"
#include "mp4/mp4.h"
#include "mp4/source.h"

namespace mp4 {
namespace {

// Bounds the buffer DumpSource allocates, since it reads a top-level body whole. A body of exactly
// 64 MiB is still opened.
constexpr uint64_t kMaxDumpedBody = 64ull << 20;  // larger top-level boxes are shown, not opened
// Both limits count input bytes, not printed characters: 40 bytes through Hex give 64 digits and
// "...".
constexpr size_t kMaxHexBytes = 32;
constexpr size_t kMaxTextBytes = 80;

enum class Layout {
  Leaf,
  Container,      // children right after the header
  FullContainer,  // version and flags, then children (`meta`)
  ListContainer,  // version, flags and an entry count, then children (`stsd`, `dref`)
  SampleEntries,  // the children of `stsd`: sample entries of the track's handler
};

// One object is shared by the whole walk. DescribeHdlr sets `handler` and DumpBox reads it, so a
// track's `hdlr` has to be walked before its `stsd`.
struct DumpState {
  std::ostream& out;
  FourCC handler;  // of the track being walked, for its sample entries
};

using Describe = void (*)(ByteReader body, DumpState& s, std::ostream& line);

std::string Hex(std::span<const uint8_t> b) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < std::min(b.size(), kMaxHexBytes); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", b[i]);
    s += buf;
  }
  if (b.size() > kMaxHexBytes) s += "...";
  return s;
}

std::string Text(std::span<const uint8_t> b) {
  std::string s;
  for (size_t i = 0; i < std::min(b.size(), kMaxTextBytes); ++i) {
    // The casts below matter where char is signed: a byte of 0x80 or more would compare as
    // negative and turn into a dot. As it is, such bytes pass through and UTF-8 text stays
    // readable.
    const char c = static_cast<char>(b[i]);
    if (c == '\r') s += "\\r";
    else if (c == '\n') s += "\\n";
    else if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) s += '.';
    else s += c;
  }
  if (b.size() > kMaxTextBytes) s += "...";
  return s;
}

// Box types as text; the iTunes items' leading 0xA9 is shown as the copyright sign it stands for.
std::string TypeText(FourCC t) {
  std::string s;
  // A lone byte of 0x80 or more is not valid UTF-8, so all of them but 0xA9 become dots, which
  // keeps the type printable.
  for (char c : t.str()) {
    if (static_cast<uint8_t>(c) == 0xA9) s += "\xC2\xA9";
    else if (static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) >= 0x7F) s += '.';
    else s += c;
  }
  return s;
}

// Puts a parse error on the box's own line instead of ending the dump. When it returns false the
// result holds no value and must not be dereferenced.
template <class T>
bool Report(const Result<T>& r, std::ostream& line) {
  if (!r.ok()) line << " !! " << r.error().what;
  return r.ok();
}

void DescribeFtyp(ByteReader b, DumpState&, std::ostream& line) {
  auto f = ParseFtyp(b);
  if (!Report(f, line)) return;
  line << " major=" << TypeText(f->majorBrand) << " minor=" << f->minorVersion << " compatible=";
  for (size_t i = 0; i < f->compatibleBrands.size(); ++i)
    line << (i ? "," : "") << TypeText(f->compatibleBrands[i]);
}

void DescribeMvhd(ByteReader b, DumpState&, std::ostream& line) {
  auto m = ParseMvhd(b);
  if (Report(m, line))
    line << " v" << static_cast<int>(m->version) << " timescale=" << m->timeScale
         << " duration=" << m->duration << " next_track_id=" << m->nextTrackId;
}

// Width and height are 16.16 fixed point; the shift drops the fraction, so 0x01400000 prints as
// 320.
void DescribeTkhd(ByteReader b, DumpState&, std::ostream& line) {
  auto t = ParseTkhd(b);
  if (Report(t, line))
    line << " v" << static_cast<int>(t->version) << " flags=" << t->flags << " track_id=" << t->trackId
         << " duration=" << t->duration << " width=" << (t->width >> 16) << " height=" << (t->height >> 16);
}

void DescribeMdhd(ByteReader b, DumpState&, std::ostream& line) {
  auto m = ParseMdhd(b);
  if (Report(m, line))
    line << " v" << static_cast<int>(m->version) << " timescale=" << m->timeScale
         << " duration=" << m->duration;
}

// The one describer that changes DumpState: the handler stored here is what DumpBox later passes
// to ParseSampleEntry. An `mdir` handler is printed but not stored, so it does not replace the
// track's own.
void DescribeHdlr(ByteReader b, DumpState& s, std::ostream& line) {
  auto h = ParseHdlr(b);
  if (!Report(h, line)) return;
  line << " handler=" << TypeText(h->handlerType);
  // Sample entries follow the media handler, not the data handler of QuickTime files.
  if (h->componentType != FourCC("dhlr") && h->handlerType != FourCC("mdir")) s.handler = h->handlerType;
}

void DescribeStts(ByteReader b, DumpState&, std::ostream& line) {
  auto t = ParseStts(b);
  if (!Report(t, line)) return;
  uint64_t samples = 0, duration = 0;
  for (const auto& e : *t) {
    samples += e.count;
    // Widened before the multiplication, which could overflow 32 bits. Entries (100, 1024) and (1,
    // 512) give samples=101 and duration=102912.
    duration += static_cast<uint64_t>(e.count) * e.delta;
  }
  line << " entries=" << t->size() << " samples=" << samples << " duration=" << duration;
}

void DescribeCtts(ByteReader b, DumpState&, std::ostream& line) {
  auto t = ParseCtts(b);
  if (Report(t, line)) line << " entries=" << t->size();
}

void DescribeStsc(ByteReader b, DumpState&, std::ostream& line) {
  auto t = ParseStsc(b);
  if (Report(t, line)) line << " entries=" << t->size();
}

void DescribeSizes(const Result<SampleSizes>& s, std::ostream& line) {
  if (!Report(s, line)) return;
  line << " samples=" << s->count;
  // An empty list means that one size applies to all samples. It also must not reach max_element
  // below, whose result is dereferenced.
  if (s->sizes.empty()) {
    line << " constant_size=" << s->constantSize;
  } else {
    uint64_t total = 0;
    for (uint32_t v : s->sizes) total += v;
    line << " bytes=" << total << " largest=" << *std::max_element(s->sizes.begin(), s->sizes.end());
  }
}
void DescribeStsz(ByteReader b, DumpState&, std::ostream& line) { DescribeSizes(ParseStsz(b), line); }
void DescribeStz2(ByteReader b, DumpState&, std::ostream& line) { DescribeSizes(ParseStz2(b), line); }

void DescribeOffsets(const Result<std::vector<uint64_t>>& o, std::ostream& line) {
  if (!Report(o, line)) return;
  line << " chunks=" << o->size();
  // front() and back() are undefined on an empty vector, so a table without chunks prints its
  // count only.
  if (!o->empty()) line << " first=" << o->front() << " last=" << o->back();
}
void DescribeStco(ByteReader b, DumpState&, std::ostream& line) {
  DescribeOffsets(ParseChunkOffsets(b, false), line);
}
void DescribeCo64(ByteReader b, DumpState&, std::ostream& line) {
  DescribeOffsets(ParseChunkOffsets(b, true), line);
}

void DescribeStss(ByteReader b, DumpState&, std::ostream& line) {
  auto t = ParseStss(b);
  if (Report(t, line)) line << " sync_samples=" << t->size();
}

void DescribeEsds(ByteReader b, DumpState&, std::ostream& line) {
  auto e = ParseEsds(b);
  if (!Report(e, line)) return;
  char oti[8];
  std::snprintf(oti, sizeof oti, "0x%02x", e->objectType);
  line << " es_id=" << e->esId << " object_type=" << oti << " stream_type=" << static_cast<int>(e->streamType)
       << " buffer=" << e->bufferSize << " max_bitrate=" << e->maxBitRate
       << " avg_bitrate=" << e->averageBitRate;
  // A missing config prints nothing, while one that is present but empty still prints "config=".
  if (e->decoderSpecificInfo) line << " config=" << Hex(*e->decoderSpecificInfo);
}

void DescribeIods(ByteReader b, DumpState&, std::ostream& line) {
  auto d = ParseIods(b);
  if (!Report(d, line)) return;
  // The longest text is 46 characters and the terminator. Formatting here rather than with
  // std::hex leaves the number base of `line` unchanged for the fields after it.
  char p[64];
  std::snprintf(p, sizeof p, " od=%02x scene=%02x audio=%02x visual=%02x graphics=%02x", d->odProfile,
                d->sceneProfile, d->audioProfile, d->visualProfile, d->graphicsProfile);
  line << " tag=" << static_cast<int>(d->tag) << p << " descriptors=" << Hex(d->trailing);
}

void DescribeData(ByteReader b, DumpState&, std::ostream& line) {
  uint32_t type, locale;
  // The locale is read only to move past it, so that rest() starts at the value bytes.
  if (!b.U32(type) || !b.U32(locale)) {
    line << " !! 'data' box too short";
    return;
  }
  line << " type=" << (type & 0xFFFFFF) << " value=";
  if (type == 1) line << '"' << Text(b.rest()) << '"';
  else line << Hex(b.rest());
}

void DescribeText(ByteReader b, DumpState&, std::ostream& line) { line << " \"" << Text(b.rest()) << "\""; }

// Reached only for an `rtp ` box outside `stsd`. Inside it the same type is a sample entry, which
// DumpBox handles before it looks in kBoxKinds.
void DescribeRtpSdp(ByteReader b, DumpState&, std::ostream& line) {
  FourCC format;
  if (!b.U32(format.value)) {
    line << " !! 'rtp ' box too short";
    return;
  }
  line << " format=" << TypeText(format) << " \"" << Text(b.rest()) << "\"";
}

// The value is the first four bytes of the body, with no version or flags before it; bytes after
// it are ignored.
void DescribeU32(ByteReader b, DumpState&, std::ostream& line) {
  uint32_t v;
  if (b.U32(v)) line << " value=" << v;
  else line << " !! too short";
}

void DescribeU64(ByteReader b, DumpState&, std::ostream& line) {
  uint64_t v;
  if (b.U64(v)) line << " value=" << v;
  else line << " !! too short";
}

void DescribeHmhd(ByteReader b, DumpState&, std::ostream& line) {
  uint8_t version;
  uint32_t flags, maxBitRate, avgBitRate;
  uint16_t maxPdu, avgPdu;
  // The chain stops at the first read that fails, so the variables are printed only when all of
  // them have been set.
  if (ReadFullBoxHeader(b, version, flags) && b.U16(maxPdu) && b.U16(avgPdu) && b.U32(maxBitRate) &&
      b.U32(avgBitRate))
    line << " max_pdu=" << maxPdu << " avg_pdu=" << avgPdu << " max_bitrate=" << maxBitRate
         << " avg_bitrate=" << avgBitRate;
  else line << " !! 'hmhd' box too short";
}

void DescribeTref(ByteReader b, DumpState&, std::ostream& line) {
  line << " tracks=";
  // Ids run to the end of the body with no count. The loop ends when fewer than four bytes are
  // left, so an 8-byte body with ids 1 and 2 prints "tracks=1,2" and an empty one prints
  // "tracks=".
  for (uint32_t id, n = 0; b.U32(id); ++n) line << (n ? "," : "") << id;
}

void DescribeBytes(ByteReader b, DumpState&, std::ostream& line) { line << " bytes=" << Hex(b.rest()); }

// A row of the table below. `describe` is null for boxes without fields to print, and `layout`
// tells DumpBox how many bytes to pass before the children.
struct BoxKind {
  FourCC type;
  Layout layout;
  Describe describe;
};

// Every box type the dump knows; the others are printed with offset and size only.
const BoxKind kBoxKinds[] = {
    {"ftyp", Layout::Leaf, DescribeFtyp},   {"moov", Layout::Container, nullptr},
    {"mvhd", Layout::Leaf, DescribeMvhd},   {"iods", Layout::Leaf, DescribeIods},
    {"trak", Layout::Container, nullptr},   {"tkhd", Layout::Leaf, DescribeTkhd},
    {"tref", Layout::Container, nullptr},   {"hint", Layout::Leaf, DescribeTref},
    {"edts", Layout::Container, nullptr},   {"mdia", Layout::Container, nullptr},
    {"mdhd", Layout::Leaf, DescribeMdhd},   {"hdlr", Layout::Leaf, DescribeHdlr},
    {"minf", Layout::Container, nullptr},   {"hmhd", Layout::Leaf, DescribeHmhd},
    {"dinf", Layout::Container, nullptr},   {"dref", Layout::ListContainer, nullptr},
    {"stbl", Layout::Container, nullptr},   {"stsd", Layout::SampleEntries, nullptr},
    {"stts", Layout::Leaf, DescribeStts},   {"ctts", Layout::Leaf, DescribeCtts},
    {"stsc", Layout::Leaf, DescribeStsc},   {"stsz", Layout::Leaf, DescribeStsz},
    {"stz2", Layout::Leaf, DescribeStz2},   {"stco", Layout::Leaf, DescribeStco},
    {"co64", Layout::Leaf, DescribeCo64},   {"stss", Layout::Leaf, DescribeStss},
    {"esds", Layout::Leaf, DescribeEsds},   {"wave", Layout::Container, nullptr},
    {"udta", Layout::Container, nullptr},   {"meta", Layout::FullContainer, nullptr},
    {"ilst", Layout::Container, nullptr},   {"data", Layout::Leaf, DescribeData},
    {"hnti", Layout::Container, nullptr},   {"sdp ", Layout::Leaf, DescribeText},
    {"rtp ", Layout::Leaf, DescribeRtpSdp}, {"hinf", Layout::Container, nullptr},
    {"trpy", Layout::Leaf, DescribeU64},    {"nump", Layout::Leaf, DescribeU64},
    {"tpyl", Layout::Leaf, DescribeU64},    {"dmed", Layout::Leaf, DescribeU64},
    {"dimm", Layout::Leaf, DescribeU64},    {"pmax", Layout::Leaf, DescribeU32},
    {"tims", Layout::Leaf, DescribeU32},    {"avcC", Layout::Leaf, DescribeBytes},
    {"mvex", Layout::Container, nullptr},   {"moof", Layout::Container, nullptr},
    {"traf", Layout::Container, nullptr},
};

// The table is searched before the metadata tags, so a type listed there keeps its row. Null means
// unknown: DumpBox then prints a leaf, and DumpSource does not even read the body.
const BoxKind* KindOf(FourCC type) {
  for (const auto& k : kBoxKinds)
    if (k.type == type) return &k;
  // iTunes items (©nam, gnre, ...) hold `data` boxes.
  static const BoxKind item{FourCC(0u), Layout::Container, nullptr};
  if (TagOfMetadataBox(type) || type == kNumericGenreBox) return &item;
  return nullptr;
}

// Declared ahead because DumpBox and WalkChildren call each other.
void WalkChildren(ByteReader body, int depth, DumpState& s, bool sampleEntries);

// Prints one box, then its children. The text is collected in `line` first, so that fields and
// errors end up on the box's own line before any child is written. `body` is passed by value and
// describers get a copy, so their reads do not move the position from which the children are
// walked.
void DumpBox(const BoxHeader& h, ByteReader body, int depth, DumpState& s, bool asSampleEntry) {
  std::ostringstream line;
  line << std::string(static_cast<size_t>(depth) * 2, ' ') << TypeText(h.type) << " @" << h.offset << " size "
       << h.size;
  // The layout of a sample entry depends on the track's handler, not on the box type, so this
  // comes before the table lookup. An entry that fails to parse gets its error on the line, and
  // one of kind Other its plain line; neither has its children walked.
  if (asSampleEntry) {
    auto e = ParseSampleEntry(h.type, body, s.handler);
    if (Report(e, line)) {
      if (e->kind == SampleEntry::Kind::Audio)
        line << " channels=" << e->channels << " rate=" << e->sampleRate;
      if (e->kind == SampleEntry::Kind::Visual) line << " width=" << e->width << " height=" << e->height;
      if (e->kind == SampleEntry::Kind::Hint) line << " max_packet=" << e->maxPacketSize;
      s.out << line.str() << "\n";
      if (e->kind != SampleEntry::Kind::Other) WalkChildren(e->children, depth + 1, s, false);
      return;
    }
    s.out << line.str() << "\n";
    return;
  }
  const BoxKind* kind = KindOf(h.type);
  Layout layout = kind ? kind->layout : Layout::Leaf;
  if (kind && kind->describe) kind->describe(body, s, line);
  if (layout == Layout::FullContainer) {
    // A QuickTime `meta` has no version and flags; skipping four bytes there would land inside the
    // first child's header.
    if (!IsQuickTimeMeta(body.rest()) && !body.Skip(4)) line << " !! too short";
  } else if (layout == Layout::ListContainer || layout == Layout::SampleEntries) {
    uint8_t version;
    uint32_t flags, count;
    // The count is only shown. The children are walked to the end of the body whatever it says, so
    // a wrong count can be seen against the lines that follow.
    if (ReadFullBoxHeader(body, version, flags) && body.U32(count)) line << " entries=" << count;
    else line << " !! too short";
  }
  s.out << line.str() << "\n";
  // Only the direct children of `stsd` are sample entries; DumpBox passes false for the boxes
  // inside them.
  if (layout != Layout::Leaf) WalkChildren(body, depth + 1, s, layout == Layout::SampleEntries);
}

// The callback reports success even for a child that could not be parsed, so its siblings are
// still printed. An error in `r` therefore comes from the walk itself, and is written at the
// children's indent after those already printed.
void WalkChildren(ByteReader body, int depth, DumpState& s, bool sampleEntries) {
  auto r = ForEachChild(body, depth, [&](const BoxHeader& h, ByteReader child) -> Result<void> {
    DumpBox(h, child, depth, s, sampleEntries);
    return {};
  });
  if (!r.ok()) s.out << std::string(static_cast<size_t>(depth) * 2, ' ') << "!! " << r.error().what << "\n";
}

// Goes through the top-level boxes by their headers and holds one body in memory at a time. Media
// data has no row in kBoxKinds, so it is listed without being read.
void DumpSource(const ByteSource& src, std::ostream& out) {
  DumpState s{out, FourCC()};
  uint64_t offset = 0;
  size_t boxes = 0;
  while (offset < src.size()) {
    // Bounds the output for a source made of tiny boxes: exactly kMaxChildBoxes * 16 are accepted
    // and the next one ends the dump.
    if (++boxes > kMaxChildBoxes * 16) {
      out << "!! too many top-level boxes\n";
      return;
    }
    auto h = ReadTopLevelBoxHeader(src, offset);
    // Without a valid size the start of the next box is unknown, so the dump cannot go on.
    if (!h.ok()) {
      out << "!! at " << offset << ": " << h.error().what << "\n";
      return;
    }
    const BoxKind* kind = KindOf(h->type);
    const uint64_t bodySize = h->size - h->headerSize;
    if (!kind || bodySize > kMaxDumpedBody) {
      out << TypeText(h->type) << " @" << h->offset << " size " << h->size << "\n";
    } else {
      std::vector<uint8_t> body(static_cast<size_t>(bodySize));
      if (!src.ReadAt(offset + h->headerSize, body).ok()) {
        out << "!! read error at " << offset << "\n";
        return;
      }
      // The base offset makes nested boxes print their place in the file: for a box at 100 with an
      // 8-byte header, the first child shows @108.
      DumpBox(*h, ByteReader(body, offset + h->headerSize), 0, s, false);
    }
    offset += h->size;
  }
}

}  // namespace

// Only a failure to open the file is returned, before anything is written. Damage and read errors
// found later appear in the text, and the result is still success.
Result<void> DumpBoxes(const std::string& path, std::ostream& out) {
  MP4_TRY_ASSIGN(auto source, ByteSource::OpenFile(path));
  DumpSource(*source, out);
  return {};
}

void DumpBoxes(std::span<const uint8_t> bytes, std::ostream& out) {
  // The bytes are copied because the source takes a vector of its own, so a large input is held
  // twice during the dump.
  auto source = ByteSource::FromMemory(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  DumpSource(*source, out);
}

}  // namespace mp4
