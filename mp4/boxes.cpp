/*
 * Turns the bodies of single MP4 boxes into plain structs and vectors. The box parsers take their
 * reader by value, positioned after the box header, and report a body that is too short as an
 * Invalid error. Tables check their entry count against the bytes left before allocating, which is
 * why the loops after that check ignore the results of their reads. ReadDescriptor is the shared
 * step for the nested descriptors of `esds` and `iods`, and it advances the reader it is given.
 * For a sample description, ParseSampleEntry leaves a reader over the child boxes, FindEsds
 * searches it, and the body it finds is what ParseEsds expects.
 */
#include "mp4/boxes.h"

#include "mp4/box.h"

#include <bit>

namespace mp4 {
namespace {

Error Short(const char* box) { return Error::Invalid(std::string("'") + box + "' box too short"); }
Error CountExceeds(const char* box) {
  return Error::Invalid(std::string("'") + box + "' entry count exceeds its box");
}

// The opening of a full-box table: version, flags and an entry count whose entries of
// `entrySize` bytes must fit the rest of the box before anything is allocated for them.
Result<uint32_t> TableCount(ByteReader& r, const char* box, uint64_t entrySize) {
  uint8_t version;
  uint32_t flags, count;
  if (!ReadFullBoxHeader(r, version, flags) || !r.U32(count)) return Short(box);
  // Callers read their entries without further checks, so `entrySize` must equal the bytes their
  // loop consumes per entry.
  if (!r.Holds(count, entrySize)) return CountExceeds(box);
  return count;
}

}  // namespace

Result<FileType> ParseFtyp(ByteReader r) {
  FileType f;
  if (!r.U32(f.majorBrand.value) || !r.U32(f.minorVersion)) return Short("ftyp");
  // Brands run to the end of the box with no count; one to three leftover bytes are ignored, and
  // an empty list is valid.
  while (r.remaining() >= 4) {
    FourCC b;
    if (!r.U32(b.value)) break;
    f.compatibleBrands.push_back(b);
  }
  return f;
}

Result<MovieHeader> ParseMvhd(ByteReader r) {
  MovieHeader m;
  uint32_t flags;
  if (!ReadFullBoxHeader(r, m.version, flags)) return Short("mvhd");
  // Version 1 stores the times and the duration in 64 bits; any other version is read with the
  // 32-bit layout.
  const bool wide = m.version == 1;
  uint64_t t;
  // Both creation and modification time land in `t` only to move the reader on to the time scale.
  if (!r.UVar(t, wide) || !r.UVar(t, wide) || !r.U32(m.timeScale) || !r.UVar(m.duration, wide))
    return Short("mvhd");
  // rate, volume, reserved, matrix, pre_defined
  if (!r.Skip(4 + 2 + 10 + 36 + 24) || !r.U32(m.nextTrackId)) return Short("mvhd");
  return m;
}

// Width and height are returned as stored, in 16.16 fixed point: 1920 pixels is 0x07800000. The
// duration counts in the movie's time scale, not the media's.
Result<TrackHeader> ParseTkhd(ByteReader r) {
  TrackHeader h;
  if (!ReadFullBoxHeader(r, h.version, h.flags)) return Short("tkhd");
  const bool wide = h.version == 1;
  uint64_t t;
  uint32_t reserved;
  if (!r.UVar(t, wide) || !r.UVar(t, wide) || !r.U32(h.trackId) || !r.U32(reserved) ||
      !r.UVar(h.duration, wide))
    return Short("tkhd");
  // reserved, layer, alternate group, volume, reserved, matrix
  if (!r.Skip(8 + 2 + 2 + 2 + 2 + 36) || !r.U32(h.width) || !r.U32(h.height)) return Short("tkhd");
  return h;
}

Result<MediaHeader> ParseMdhd(ByteReader r) {
  MediaHeader m;
  uint32_t flags;
  if (!ReadFullBoxHeader(r, m.version, flags)) return Short("mdhd");
  const bool wide = m.version == 1;
  uint64_t t;
  // The language stays packed as read; in the ISO form it is three 5-bit letters, so "eng" is
  // 0x15C7.
  if (!r.UVar(t, wide) || !r.UVar(t, wide) || !r.U32(m.timeScale) || !r.UVar(m.duration, wide) ||
      !r.U16(m.language))
    return Short("mdhd");
  return m;
}

Result<HandlerBox> ParseHdlr(ByteReader r) {
  HandlerBox h;
  uint8_t version;
  uint32_t flags;
  // The fields after the handler type, the name among them, are not read, so a malformed name
  // cannot fail the parse.
  if (!ReadFullBoxHeader(r, version, flags) || !r.U32(h.componentType.value) || !r.U32(h.handlerType.value))
    return Short("hdlr");
  return h;
}

// Entries are runs: {3, 1024} followed by {1, 512} describes four samples lasting 3584 units. The
// sum of the counts is not compared with the sample count here.
Result<std::vector<TimeToSampleEntry>> ParseStts(ByteReader r) {
  MP4_TRY_ASSIGN(const uint32_t count, TableCount(r, "stts", 8));
  std::vector<TimeToSampleEntry> v(count);
  for (auto& e : v) (void)(r.U32(e.count) && r.U32(e.delta));
  return v;
}

Result<std::vector<EditEntry>> ParseElst(ByteReader r) {
  uint8_t version;
  uint32_t flags, count;
  if (!ReadFullBoxHeader(r, version, flags) || !r.U32(count)) return Short("elst");
  // The entry size depends on the version, 8+8+2+2 or 4+4+2+2 bytes, so the count is checked here
  // and not through TableCount.
  const bool wide = version == 1;
  if (!r.Holds(count, wide ? 20 : 12)) return CountExceeds("elst");
  std::vector<EditEntry> v(count);
  for (auto& e : v) {
    // The time is read unsigned in both widths and given its sign afterwards. A 32-bit 0xFFFFFFFF
    // has to pass through int32_t to become -1; widened directly it would be 4294967295 and no
    // longer mark an empty edit.
    uint64_t time = 0;
    uint16_t rate = 0, fraction = 0;
    (void)(r.UVar(e.duration, wide) && r.UVar(time, wide) && r.U16(rate) && r.U16(fraction));
    // An empty edit is -1 in either width.
    e.mediaTime = wide ? static_cast<int64_t>(time) : static_cast<int64_t>(static_cast<int32_t>(time));
    // Only the signed whole part of the 16.16 rate is kept: 0x00010000 gives 1, and the 0 of a
    // dwell stays 0.
    e.rate = static_cast<int16_t>(rate);
  }
  return v;
}

Result<std::vector<CompositionOffsetEntry>> ParseCtts(ByteReader r) {
  MP4_TRY_ASSIGN(const uint32_t count, TableCount(r, "ctts", 8));
  std::vector<CompositionOffsetEntry> v(count);
  for (auto& e : v) {
    uint32_t off = 0;
    (void)(r.U32(e.count) && r.U32(off));
    // Version 0 offsets are unsigned by the letter, but writers store negative ones there too;
    // both versions are read as signed, which every real file agrees with.
    e.offset = static_cast<int32_t>(off);
  }
  return v;
}

Result<std::vector<SampleToChunkEntry>> ParseStsc(ByteReader r) {
  MP4_TRY_ASSIGN(const uint32_t count, TableCount(r, "stsc", 12));
  std::vector<SampleToChunkEntry> v(count);
  uint32_t previous = 0;
  for (auto& e : v) {
    (void)(r.U32(e.firstChunk) && r.U32(e.samplesPerChunk) && r.U32(e.descriptionIndex));
    // Starting from 0, this refuses a first chunk of 0, a repeat and a step back: 1, 3, 3 fails at
    // the third entry. Each run ends where the next begins, so the difference between neighbours
    // is always a positive number of chunks.
    if (e.firstChunk <= previous) return Error::Invalid("'stsc' first chunks do not increase from 1");
    previous = e.firstChunk;
  }
  return v;
}

Result<SampleSizes> ParseStsz(ByteReader r) {
  SampleSizes s;
  uint8_t version;
  uint32_t flags;
  if (!ReadFullBoxHeader(r, version, flags) || !r.U32(s.constantSize) || !r.U32(s.count))
    return Short("stsz");
  // With a constant size there is no table: `sizes` stays empty and `count` has nothing in the box
  // to be checked against. Look at `constantSize` before indexing `sizes`.
  if (s.constantSize == 0) {
    if (!r.Holds(s.count, 4)) return CountExceeds("stsz");
    s.sizes.resize(s.count);
    for (auto& v : s.sizes) (void)r.U32(v);
  }
  return s;
}

Result<SampleSizes> ParseStz2(ByteReader r) {
  SampleSizes s;
  uint8_t version, fieldSize;
  uint32_t flags, reserved;
  if (!ReadFullBoxHeader(r, version, flags) || !r.U24(reserved) || !r.U8(fieldSize) || !r.U32(s.count))
    return Short("stz2");
  if (fieldSize != 4 && fieldSize != 8 && fieldSize != 16)
    return Error::Invalid("'stz2' field size not 4, 8 or 16");
  // Rounded up to whole bytes, since 4-bit sizes may end in half a byte: 5 samples take (20 + 7) /
  // 8 = 3. The product is formed in 64 bits because a 32-bit count times 16 can overflow 32.
  const uint64_t bytes = (static_cast<uint64_t>(s.count) * fieldSize + 7) / 8;
  if (bytes > r.remaining()) return CountExceeds("stz2");
  s.sizes.resize(s.count);
  for (uint32_t i = 0; i < s.count; ++i) {
    if (fieldSize == 16) {
      uint16_t v = 0;
      (void)r.U16(v);
      s.sizes[i] = v;
    } else if (fieldSize == 8) {
      uint8_t v = 0;
      (void)r.U8(v);
      s.sizes[i] = v;
    } else {
      // Two sizes share a byte, high half first, so the byte is only looked at here and skipped
      // after its second half or after the last sample. Bytes 0x12 0x30 with a count of 3 give 1,
      // 2, 3.
      const uint8_t b = r.all()[r.position()];
      s.sizes[i] = (i % 2 == 0) ? (b >> 4) : (b & 0x0F);
      if (i % 2 == 1 || i + 1 == s.count) (void)r.Skip(1);
    }
  }
  return s;
}

// Both widths come back as 64-bit offsets, so callers need not know which box the file used.
Result<std::vector<uint64_t>> ParseChunkOffsets(ByteReader r, bool wide) {
  const char* name = wide ? "co64" : "stco";
  MP4_TRY_ASSIGN(const uint32_t count, TableCount(r, name, wide ? 8 : 4));
  std::vector<uint64_t> v(count);
  for (auto& o : v) (void)r.UVar(o, wide);
  return v;
}

Result<std::vector<uint32_t>> ParseStss(ByteReader r) {
  MP4_TRY_ASSIGN(const uint32_t count, TableCount(r, "stss", 4));
  std::vector<uint32_t> v(count);
  uint32_t previous = 0;
  for (auto& s : v) {
    (void)r.U32(s);
    // Sample ids count from 1, so a 0 fails on the first entry. The strict order lets the list be
    // searched by bisection.
    if (s <= previous) return Error::Invalid("'stss' sample ids do not increase from 1");
    previous = s;
  }
  return v;
}

// Reads one descriptor and leaves `r` behind its payload, so that repeated calls walk siblings;
// `payload` is bounded to this descriptor, and parsing inside it cannot run into the next one.
Result<void> ReadDescriptor(ByteReader& r, uint8_t& tag, ByteReader& payload) {
  if (!r.U8(tag)) return Error::Invalid("descriptor tag cut off");
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b;
    if (!r.U8(b)) return Error::Invalid("descriptor length cut off");
    // Seven bits per byte, the top bit saying that another follows: 0x81 0x05 is 1 × 128 + 5 =
    // 133, and the padded form 0x80 0x80 0x80 0x22 is 34. Four bytes give at most 28 bits, so the
    // length cannot overflow.
    length = (length << 7) | (b & 0x7F);
    if (!(b & 0x80)) break;
    if (i == 3) return Error::Invalid("descriptor length longer than 4 bytes");
  }
  if (!r.Sub(length, payload)) return Error::Invalid("descriptor length past its box");
  return {};
}

Result<EsDescriptor> ParseEsds(ByteReader r) {
  EsDescriptor es;
  uint8_t version, tag, esFlags;
  uint32_t flags;
  if (!ReadFullBoxHeader(r, version, flags)) return Short("esds");
  ByteReader esd;
  MP4_TRY(ReadDescriptor(r, tag, esd));
  if (tag != 0x03) return Error::Invalid("'esds' does not start with an ES descriptor");
  if (!esd.U16(es.esId) || !esd.U8(esFlags)) return Error::Invalid("ES descriptor too short");
  uint16_t u16;
  uint8_t urlLength;
  // The three optional fields come in this fixed order, each announced by its flag: a 16-bit
  // stream id, a URL with a length byte, another 16-bit id. They are read only to reach the
  // descriptors behind them.
  if ((esFlags & 0x80) && !esd.U16(u16)) return Error::Invalid("ES descriptor too short");
  if ((esFlags & 0x40) && (!esd.U8(urlLength) || !esd.Skip(urlLength)))
    return Error::Invalid("ES descriptor URL past its descriptor");
  if ((esFlags & 0x20) && !esd.U16(u16)) return Error::Invalid("ES descriptor too short");
  // The first decoder configuration (tag 0x04) ends the search and other descriptors are passed
  // over. If there is none, the result is still a success, with the configuration fields at their
  // defaults.
  while (esd.remaining() > 0) {
    ByteReader sub;
    MP4_TRY(ReadDescriptor(esd, tag, sub));
    if (tag != 0x04) continue;
    uint8_t streamByte;
    if (!sub.U8(es.objectType) || !sub.U8(streamByte) || !sub.U24(es.bufferSize) || !sub.U32(es.maxBitRate) ||
        !sub.U32(es.averageBitRate))
      return Error::Invalid("decoder configuration descriptor too short");
    // The stream type is the upper six bits; the direction flag and a reserved bit lie below. 0x15
    // gives 5, audio.
    es.streamType = streamByte >> 2;
    while (sub.remaining() > 0) {
      ByteReader dsi;
      MP4_TRY(ReadDescriptor(sub, tag, dsi));
      if (tag == 0x05) {
        auto b = dsi.rest();
        // An empty payload still sets the field, which keeps it distinct from a descriptor that is
        // absent.
        es.decoderSpecificInfo.emplace(b.begin(), b.end());
        break;
      }
    }
    break;
  }
  return es;
}

// The fixed fields depend on the track's handler, not on the format code. For other handlers only
// the 8 common bytes are read and what follows them is taken as child boxes.
Result<SampleEntry> ParseSampleEntry(FourCC format, ByteReader r, FourCC handler) {
  SampleEntry e;
  e.format = format;
  if (!r.Skip(6) || !r.U16(e.dataReferenceIndex)) return Error::Invalid("sample entry too short");
  if (handler == FourCC("soun")) {
    e.kind = SampleEntry::Kind::Audio;
    uint16_t version, sampleSize;
    uint32_t rate;
    if (!r.U16(version) || !r.Skip(2 + 4) || !r.U16(e.channels) || !r.U16(sampleSize) || !r.Skip(4) ||
        !r.U32(rate))
      return Error::Invalid("audio sample entry too short");
    // The rate is 16.16 fixed point and only whole hertz are kept: 0xAC440000 is 44100. Rates
    // above 65535 do not fit this field; version 2 below replaces it.
    e.sampleRate = rate >> 16;
    if (version == 1 && !r.Skip(16)) return Error::Invalid("sound description v1 too short");
    if (version == 2) {
      // The rate is a 64-bit float and the channel count a 32-bit field.
      uint32_t structSize, channels;
      uint64_t rateBits;
      if (!r.U32(structSize) || !r.U64(rateBits) || !r.U32(channels) || !r.Skip(20))
        return Error::Invalid("sound description v2 too short");
      const double rateValue = std::bit_cast<double>(rateBits);
      // A NaN fails both comparisons and becomes 0 like any value out of range, which keeps the
      // conversion to an integer defined.
      e.sampleRate = (rateValue > 0 && rateValue < 4.0e9) ? static_cast<uint32_t>(rateValue) : 0;
      // A count that does not fit 16 bits becomes 0; a plain cast would turn 65538 into a
      // believable 2.
      e.channels = channels > 0xFFFF ? 0 : static_cast<uint16_t>(channels);
    }
  } else if (handler == FourCC("vide")) {
    e.kind = SampleEntry::Kind::Visual;
    if (!r.Skip(16) || !r.U16(e.width) || !r.U16(e.height) || !r.Skip(4 + 4 + 4 + 2 + 32 + 2 + 2))
      return Error::Invalid("visual sample entry too short");
  } else if (handler == FourCC("hint")) {
    e.kind = SampleEntry::Kind::Hint;
    uint16_t version, compatible;
    if (!r.U16(version) || !r.U16(compatible) || !r.U32(e.maxPacketSize))
      return Error::Invalid("hint sample entry too short");
  }
  // Whatever follows the fixed fields is child boxes, so the skips above must match their layouts
  // to the byte; otherwise the walk in FindEsds would start in the middle of a field.
  e.children = ByteReader(r.rest(), r.offset());
  return e;
}

// MP4 files hold `esds` directly in the sample entry, QuickTime ones may wrap it in a `wave` box,
// so the direct child is tried first. Children that cannot be walked count as not found.
std::optional<ByteReader> FindEsds(const SampleEntry& entry) {
  ByteReader body;
  if (FindChild(entry.children, FourCC("esds"), body)) return body;
  ByteReader wave;
  if (FindChild(entry.children, FourCC("wave"), wave) && FindChild(wave, FourCC("esds"), body)) return body;
  return std::nullopt;
}

Result<InitialObjectDescriptor> ParseIods(ByteReader r) {
  InitialObjectDescriptor d;
  uint8_t version;
  uint32_t flags;
  if (!ReadFullBoxHeader(r, version, flags)) return Short("iods");
  ByteReader od;
  MP4_TRY(ReadDescriptor(r, d.tag, od));
  // Both tags are accepted: 0x10 is the form used inside MP4 files, 0x02 the one from the systems
  // standard. The tag found is kept in the result.
  if (d.tag != 0x10 && d.tag != 0x02) return Error::Invalid("'iods' holds no initial object descriptor");
  uint16_t idFlags;
  if (!od.U16(idFlags)) return Error::Invalid("initial object descriptor too short");
  // Ten bits of id, the URL flag, the inline-profile flag, then four reserved bits: 0x004F is id 1
  // with both flags clear.
  d.objectDescriptorId = idFlags >> 6;
  d.urlFlag = idFlags & 0x20;
  d.includeInlineProfileLevel = idFlags & 0x10;
  // A URL takes the place of the five profile levels, so exactly one of the two groups is read and
  // the other keeps its defaults.
  if (d.urlFlag) {
    uint8_t n;
    std::span<const uint8_t> url;
    if (!od.U8(n) || !od.Bytes(n, url)) return Error::Invalid("initial object descriptor URL cut off");
    d.url.assign(url.begin(), url.end());
  } else if (!od.U8(d.odProfile) || !od.U8(d.sceneProfile) || !od.U8(d.audioProfile) ||
             !od.U8(d.visualProfile) || !od.U8(d.graphicsProfile)) {
    return Error::Invalid("initial object descriptor profile levels cut off");
  }
  // The descriptors that follow are kept as raw bytes, not parsed.
  d.trailing.assign(od.rest().begin(), od.rest().end());
  return d;
}

// Only the first `data` child is used. Its value is returned as raw bytes, possibly none, to be
// interpreted by the type indicator; the locale is read just to get past it.
Result<MetadataValue> ParseMetadataItem(ByteReader item) {
  ByteReader data;
  if (!FindChild(item, FourCC("data"), data)) return Error::Invalid("metadata item without 'data'");
  MetadataValue v;
  uint32_t locale;
  if (!data.U32(v.typeIndicator) || !data.U32(locale)) return Error::Invalid("metadata 'data' box too short");
  v.value.assign(data.rest().begin(), data.rest().end());
  return v;
}

}  // namespace mp4
