// What every RTP hinter shares: hint sample packets, statistics, and the boxes of a hint track.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mp4/writer.h"

namespace mp4 {

inline constexpr uint32_t kRtpHeaderBytes = 12;
inline constexpr uint8_t kIsmaPayloadType = 97;  // dynamic payload type of the AAC stream

/// Builds one hint sample (ISO/IEC 14496-12 RTP hint sample format): packets whose payload is
/// made of immediate bytes and references to media samples of the hinted track.
class HintSampleBuilder {
 public:
  void BeginPacket(bool marker, uint8_t payloadType, uint16_t sequenceSeed);
  /// Bytes carried in the hint sample itself (split over 14-byte constructors).
  void Immediate(std::span<const uint8_t> bytes);
  /// `length` bytes from `offset` in media sample `sampleNumber` (1-based) of the hinted track.
  void FromMediaSample(uint32_t sampleNumber, uint32_t offset, uint16_t length);
  std::vector<uint8_t> bytes() const;

 private:
  struct PacketEntry {
    bool marker;
    uint8_t payloadType;
    uint16_t sequenceSeed;
    std::vector<std::array<uint8_t, 16>> constructors;
  };
  std::vector<PacketEntry> packets_;
};

/// The `hinf` figures of a hint track, gathered packet by packet.
struct HintStatistics {
  uint64_t packets = 0, payloadBytes = 0, immediateBytes = 0, largestPacket = 0;
  std::vector<std::pair<uint64_t, uint32_t>> sends;  // (time in ms, packet bytes) for `maxr`

  void AddPacket(uint32_t payloadBytes, uint32_t immediateBytes, uint64_t mediaTime, uint32_t timeScale);
  uint64_t MaxBytesPerSecond() const;
};

/// Completes a hint track added through WriterAccess::AddTrack after its samples are written:
/// `rtp ` sample entry with `tims`, `hmhd`, the `hint` reference to the media track, the track
/// SDP and `hinf` in its `udta`, and a movie SDP (moov/udta/hnti/rtp) when there is none.
void FinishHintTrack(Writer& writer, uint32_t hintTrackId, uint32_t mediaTrackId, uint32_t maxPacketSize,
                     uint8_t payloadType, const std::string& rtpmap, const std::string& trackSdp,
                     const HintStatistics& stats);

}  // namespace mp4
