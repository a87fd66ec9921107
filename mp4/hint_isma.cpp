// The RTP hint track for AAC: RFC 3640 mpeg4-generic, mode AAC-hbr, as ISMA 1.0 streams it.
#include <algorithm>

#include "mp4/byte_writer.h"
#include "mp4/hint_track.h"
#include "mp4/mp4.h"

namespace mp4 {
namespace {

constexpr uint8_t kPayloadType = 97;
constexpr uint32_t kSizeLength = 13;    // AU-size bits
constexpr uint32_t kIndexLength = 3;    // AU-Index and AU-Index-delta bits
constexpr uint32_t kAuHeaderBytes = 2;  // 13 + 3 bits
constexpr uint32_t kAuHeadersLengthBytes = 2;
constexpr uint32_t kMaxAuSize = (1u << kSizeLength) - 1;
constexpr uint32_t kIndexModulus = 1u << kIndexLength;

// How many units a packet holds when interleaving; 1 means no interleaving. Only tracks whose
// units all last the same (the last may be shorter) are interleaved: a receiver places the units
// of a packet by the RTP time plus index times that duration.
uint32_t InterleaveStride(const HintSource& s, uint32_t maxPayload, uint32_t& constantDuration) {
  constantDuration = s.durations.empty() ? 0 : s.durations[0];
  for (size_t i = 0; i + 1 < s.durations.size(); ++i)
    if (s.durations[i] != constantDuration) return 1;
  if (constantDuration == 0) return 1;
  const uint32_t largest = *std::max_element(s.sizes.begin(), s.sizes.end());
  const uint32_t perPacket = (maxPayload - kAuHeadersLengthBytes) / (kAuHeaderBytes + largest);
  return std::clamp<uint32_t>(perPacket, 1, kIndexModulus);
}

// Packet p of each group of stride x stride units carries units p, p+stride, p+2*stride, ... so
// that a lost packet costs scattered frames instead of a run of them.
std::vector<PlannedPacket> Interleave(const HintSource& s, uint32_t stride) {
  std::vector<PlannedPacket> packets;
  const uint32_t group = stride * stride;
  for (uint32_t start = 0; start < s.count(); start += group) {
    for (uint32_t p = 0; p < stride; ++p) {
      PlannedPacket packet;
      for (uint32_t u = start + p; u < std::min(start + group, s.count()); u += stride)
        packet.units.push_back(u);
      if (!packet.units.empty()) packets.push_back(packet);
    }
  }
  return packets;
}

}  // namespace

Result<uint32_t> AddIsmaAacHintTrack(Writer& writer, uint32_t mediaTrackId, bool interleave,
                                     uint32_t maxPayloadSize) {
  MP4_TRY(CheckHintable(writer, maxPayloadSize, kAuHeadersLengthBytes + kAuHeaderBytes + 1));
  MP4_TRY_ASSIGN(HintSource media, HintSourceOf(writer, mediaTrackId));
  if (media.type != FourCC("soun") || !IsAacObjectType(media.objectType))
    return Error::Invalid("track " + std::to_string(mediaTrackId) + " is not AAC");
  if (!media.config) return Error::Invalid("AAC track without configuration");
  for (uint32_t size : media.sizes)
    if (size > kMaxAuSize) return Error::Invalid("access unit larger than 13-bit AU-size allows");

  uint32_t constantDuration = 0;
  const uint32_t stride =
      interleave && media.count() > 0 ? InterleaveStride(media, maxPayloadSize, constantDuration) : 1;
  const std::vector<PlannedPacket> packets =
      stride > 1 ? Interleave(media, stride)
                 : PacketizeInOrder(media, maxPayloadSize, kAuHeadersLengthBytes, kAuHeaderBytes, true);

  PayloadFormat f;
  f.payloadType = kPayloadType;
  f.clockRate = media.timeScale;
  auto audio = ParseAudioConfig(*media.config);
  const uint32_t channels = audio.ok() && audio->channelConfiguration ? audio->channelConfiguration : 1;
  f.rtpmap = "mpeg4-generic/" + std::to_string(media.timeScale) + "/" + std::to_string(channels);
  // AU headers: the AU-size (of the whole unit, also in a fragment) and the 3-bit index, which
  // for the first unit is its number modulo 8 and for the others the distance to the previous.
  f.payloadHeader = [&media, stride](const PlannedPacket& p) {
    ByteWriter h;
    h.U16(static_cast<uint16_t>(p.units.size() * kAuHeaderBytes * 8));
    for (size_t i = 0; i < p.units.size(); ++i) {
      const uint32_t index = i == 0 ? p.units[0] % kIndexModulus : stride - 1;
      h.U16(static_cast<uint16_t>(media.sizes[p.units[i]] << kIndexLength | index));
    }
    return std::move(h.bytes());
  };
  f.marker = [](const PlannedPacket& p) { return p.endsUnit; };
  // The track's SDP (RFC 3640 section 4.1, ISMA 1.0).
  std::string fmtp = "streamtype=5; profile-level-id=15; mode=AAC-hbr; config=" + HexText(*media.config) +
                     "; SizeLength=13; IndexLength=3; IndexDeltaLength=3";
  if (stride > 1)
    fmtp += "; constantDuration=" + std::to_string(constantDuration) + "; maxDisplacement=" +
            std::to_string(static_cast<uint64_t>(stride * stride - 1) * constantDuration);
  const std::string pt = std::to_string(kPayloadType);
  f.trackSdp = "m=audio 0 RTP/AVP " + pt + "\r\n" + "a=rtpmap:" + pt + " " + f.rtpmap + "\r\n" +
               "a=fmtp:" + pt + " " + fmtp + "\r\n" + "a=mpeg4-esid:" + std::to_string(mediaTrackId) + "\r\n";
  return WriteHintTrack(writer, mediaTrackId, media, packets, f, maxPayloadSize);
}

}  // namespace mp4
