// Small value types shared by the reading and writing halves of mp4/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mp4 {

/// A four-character code (box type, handler type, sample entry format), kept as 4 bytes.
struct FourCC {
  uint32_t value = 0;

  constexpr FourCC() = default;
  constexpr explicit FourCC(uint32_t v) : value(v) {}
  /// From a 4-character literal such as "soun"; bytes are taken as they stand (©nam is
  /// written "\xA9nam").
  constexpr FourCC(const char (&s)[5])
      : value((static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) |
              (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
              (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) |
              static_cast<uint32_t>(static_cast<uint8_t>(s[3]))) {}

  /// The 4 bytes as text, byte for byte ("soun", "vide", "hint", ...).
  std::string str() const {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
  }
  constexpr bool operator==(const FourCC&) const = default;
  constexpr auto operator<=>(const FourCC&) const = default;
};

/// The metadata items this library reads and writes (iTunes-style `ilst` items).
enum class Tag : uint8_t { Title, Artist, Album, Year, Genre, Tool };

/// One entry of a track's edit list (`elst`): a stretch of the movie's timeline.
struct EditEntry {
  uint64_t duration = 0;  // movie time scale
  int64_t mediaTime = 0;  // media time units where it starts; -1 for an empty edit
  int16_t rate = 1;       // integer part of the media rate
};

/// What one track holds, as the reader found it in `moov`.
struct TrackInfo {
  uint32_t id = 0;
  FourCC type;             // handler type: "soun", "vide", "hint", ...
  uint32_t timeScale = 0;  // media time units per second
  uint64_t duration = 0;   // media duration in media time units (`mdhd`)
  uint32_t sampleCount = 0;
  FourCC sampleEntry;           // format of the first sample description: "mp4a", "mp4v", "rtp ", ...
  uint8_t objectType = 0;       // object type indication of the `esds`; 0 when there is none
  uint8_t streamType = 0;       // stream type of the `esds` decoder configuration; 0 when none
  uint32_t averageBitRate = 0;  // from the `esds` decoder configuration; 0 when none
  uint32_t maxBitRate = 0;
  uint32_t bufferSize = 0;
  /// Decoder-specific information (the ES configuration, e.g. the AudioSpecificConfig).
  /// nullopt when the track has none; an empty vector when it has one of zero bytes.
  std::optional<std::vector<uint8_t>> decoderConfig;
  uint16_t channels = 0;           // audio sample entry; 0 for other tracks
  uint32_t sampleRate = 0;         // audio sample entry (integer part); 0 for other tracks
  uint16_t width = 0, height = 0;  // visual sample entry; 0 for other tracks
  bool protectedEntry = false;     // the sample entry carries protection information (`sinf`)
  /// The edit list as stored; empty when the track has none or it cannot be read.
  std::vector<EditEntry> edits;
  /// Empty when the sample tables were read; otherwise why this track's samples cannot be read
  /// (the rest of the file is still usable).
  std::string sampleTableError;
  /// Empty when every movie fragment was read; otherwise why the track's samples end early:
  /// those of the fragments before the damaged one are kept.
  std::string fragmentError;
};

/// Where a sample lies and when it plays; no bytes.
struct SampleInfo {
  uint64_t offset = 0;          // file offset of the first byte
  uint32_t size = 0;            // bytes
  uint64_t startTime = 0;       // decoding time, media time units
  uint32_t duration = 0;        // media time units; may be 0
  int64_t renderingOffset = 0;  // composition minus decoding time (`ctts`), 0 when absent
  bool isSync = true;           // `stss` lists it, or the track has no `stss`
};

/// One sample with its bytes.
struct Sample : SampleInfo {
  std::vector<uint8_t> bytes;
};

}  // namespace mp4
