// What every RTP hinter shares: the samples being hinted, packet planning, hint samples, and the
// boxes of a hint track.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mp4/writer.h"

namespace mp4 {

inline constexpr uint32_t kRtpHeaderBytes = 12;

/// The samples of the track being hinted: one added by the Writer, or one already in the file.
struct HintSource {
  FourCC type;
  uint8_t objectType = 0;
  uint32_t timeScale = 0;
  std::vector<uint32_t> sizes;
  std::vector<uint32_t> durations;
  std::vector<int64_t> renderingOffsets;  // empty when all are 0
  std::optional<std::vector<uint8_t>> config;

  uint32_t count() const { return static_cast<uint32_t>(sizes.size()); }
  std::vector<uint64_t> StartTimes() const;
  uint64_t TotalDuration() const;
};
Result<HintSource> HintSourceOf(Writer& writer, uint32_t trackId);

/// One RTP packet: whole units (samples), or one fragment of one unit.
struct PlannedPacket {
  std::vector<uint32_t> units;  // 0-based sample indexes, in packet order
  uint32_t fragmentOffset = 0;  // fragment: where its bytes start in the unit
  uint32_t fragmentLength = 0;  // 0 for whole units
  bool endsUnit = true;         // false for every fragment but a unit's last

  bool fragment() const { return fragmentLength != 0; }
  uint32_t DataBytes(const HintSource& s) const;
};

/// Packets of consecutive units: as many per packet as fit in `maxPayload` with the per-packet
/// and per-unit header bytes (one per packet unless `aggregate`); a unit too large for a packet
/// goes out in fragments. Empty units without a header of their own are not sent.
std::vector<PlannedPacket> PacketizeInOrder(const HintSource& s, uint32_t maxPayload,
                                            uint32_t packetHeaderBytes, uint32_t unitHeaderBytes,
                                            bool aggregate);

/// How a payload format turns planned packets into RTP packets.
struct PayloadFormat {
  uint8_t payloadType = 96;
  uint32_t clockRate = 0;  // RTP clock; the hint track's time scale
  std::string rtpmap;      // "mpeg4-generic/44100/2"
  std::string trackSdp;    // the media lines without a=control, which is added here
  std::function<std::vector<uint8_t>(const PlannedPacket&)> payloadHeader;  // immediate bytes
  std::function<bool(const PlannedPacket&)> marker;
};

/// Adds a hint track for `mediaTrackId` carrying `packets`: a hint sample per packet (the
/// fragments of one unit share one), timed by the packet's first unit, the `hint` reference,
/// `rtp ` sample entry, track and movie SDP and `hinf` statistics. Returns its id.
Result<uint32_t> WriteHintTrack(Writer& writer, uint32_t mediaTrackId, const HintSource& source,
                                const std::vector<PlannedPacket>& packets, const PayloadFormat& format,
                                uint32_t maxPayloadSize);

/// Checks shared by the hinters: the writer is open and the payload size is usable.
Result<void> CheckHintable(Writer& writer, uint32_t maxPayloadSize, uint32_t minPayloadSize);

/// Lower-case hex of the bytes, for SDP `config=` parameters.
std::string HexText(std::span<const uint8_t> bytes);

}  // namespace mp4
