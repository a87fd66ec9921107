// Parsers of the individual box types: one function per box, shared by the reader and the dump.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mp4/byte_reader.h"
#include "mp4/result.h"
#include "mp4/types.h"

namespace mp4 {

// Each Parse* takes the body of the box (after its 8/16-byte header) and checks every count
// against the bytes that hold it before it allocates.

struct FileType {
  FourCC majorBrand;
  uint32_t minorVersion = 0;
  std::vector<FourCC> compatibleBrands;
};
Result<FileType> ParseFtyp(ByteReader body);

struct MovieHeader {
  uint8_t version = 0;
  uint32_t timeScale = 0;
  uint64_t duration = 0;
  uint32_t nextTrackId = 0;
};
Result<MovieHeader> ParseMvhd(ByteReader body);

struct TrackHeader {
  uint8_t version = 0;
  uint32_t flags = 0;
  uint32_t trackId = 0;
  uint64_t duration = 0;           // movie time scale
  uint32_t width = 0, height = 0;  // 16.16 fixed point
};
Result<TrackHeader> ParseTkhd(ByteReader body);

struct MediaHeader {
  uint8_t version = 0;
  uint32_t timeScale = 0;
  uint64_t duration = 0;
  uint16_t language = 0;
};
Result<MediaHeader> ParseMdhd(ByteReader body);

struct HandlerBox {
  FourCC componentType;  // QuickTime: "mhlr" for media, "dhlr" for a data handler; 0 in MP4
  FourCC handlerType;
};
Result<HandlerBox> ParseHdlr(ByteReader body);

struct TimeToSampleEntry {
  uint32_t count;
  uint32_t delta;
};
Result<std::vector<TimeToSampleEntry>> ParseStts(ByteReader body);

struct CompositionOffsetEntry {
  uint32_t count;
  int64_t offset;
};
Result<std::vector<CompositionOffsetEntry>> ParseCtts(ByteReader body);

struct SampleToChunkEntry {
  uint32_t firstChunk;
  uint32_t samplesPerChunk;
  uint32_t descriptionIndex;
};
/// Also checks that first chunks start at 1 and increase.
Result<std::vector<SampleToChunkEntry>> ParseStsc(ByteReader body);

struct SampleSizes {
  uint32_t constantSize = 0;  // all samples this size when `sizes` is empty
  uint32_t count = 0;
  std::vector<uint32_t> sizes;  // one per sample, or empty
};
Result<SampleSizes> ParseStsz(ByteReader body);
Result<SampleSizes> ParseStz2(ByteReader body);

/// `stco` (32-bit) or `co64` (64-bit) chunk offsets.
Result<std::vector<uint64_t>> ParseChunkOffsets(ByteReader body, bool wide);

/// `elst`: the edit list entries.
Result<std::vector<EditEntry>> ParseElst(ByteReader body);

/// `stss`: sync sample ids, which must increase.
Result<std::vector<uint32_t>> ParseStss(ByteReader body);

/// The `esds` elementary stream descriptor, as far as the track needs it.
struct EsDescriptor {
  uint16_t esId = 0;
  uint8_t objectType = 0;
  uint8_t streamType = 0;
  uint32_t bufferSize = 0;
  uint32_t maxBitRate = 0;
  uint32_t averageBitRate = 0;
  std::optional<std::vector<uint8_t>> decoderSpecificInfo;
};
Result<EsDescriptor> ParseEsds(ByteReader body);

/// The fixed fields of a sample entry and where its child boxes start.
struct SampleEntry {
  enum class Kind { Audio, Visual, Hint, Other } kind = Kind::Other;
  FourCC format;
  uint16_t dataReferenceIndex = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;  // integer part of the 16.16 rate
  uint16_t width = 0, height = 0;
  uint32_t maxPacketSize = 0;  // `rtp ` entries
  ByteReader children;         // the boxes after the fixed fields
};
/// `handler` chooses the layout ("soun" audio, "vide" visual, "hint" hint); QuickTime sound
/// description versions 1 and 2 are understood.
Result<SampleEntry> ParseSampleEntry(FourCC format, ByteReader body, FourCC handler);

/// The `esds` of a sample entry: directly among its children, or inside a QuickTime `wave`.
std::optional<ByteReader> FindEsds(const SampleEntry& entry);

/// The initial object descriptor of `iods`.
struct InitialObjectDescriptor {
  uint8_t tag = 0x10;  // 0x10 (MP4_IOD_Tag) or 0x02
  uint16_t objectDescriptorId = 1;
  bool urlFlag = false;
  bool includeInlineProfileLevel = false;
  std::string url;  // when urlFlag
  // OD, scene, audio, visual, graphics profile-level indications.
  uint8_t odProfile = 0xFF, sceneProfile = 0xFF, audioProfile = 0xFF, visualProfile = 0xFF,
          graphicsProfile = 0xFF;
  std::vector<uint8_t> trailing;  // the sub-descriptors (ES_ID_Inc, ES_Descr, ...) as stored
};
Result<InitialObjectDescriptor> ParseIods(ByteReader body);

/// One `ilst` item: its `data` box's type indicator and value bytes.
struct MetadataValue {
  uint32_t typeIndicator = 0;  // 1 UTF-8, 0 implicit, 21 signed integer, ...
  std::vector<uint8_t> value;
};
/// The first `data` child of an item box. Invalid when the data box is shorter than its fields.
Result<MetadataValue> ParseMetadataItem(ByteReader itemBody);

/// Reads a descriptor tag and its expandable length (14496-1), checking the length against the
/// bytes left. On success `payload` holds exactly the descriptor's contents.
Result<void> ReadDescriptor(ByteReader& r, uint8_t& tag, ByteReader& payload);

}  // namespace mp4
