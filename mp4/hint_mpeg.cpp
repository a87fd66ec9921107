// RTP hint tracks for MPEG audio (RFC 2250) and MPEG-4 visual (RFC 3016) streams.
#include "mp4/byte_writer.h"
#include "mp4/hint_track.h"
#include "mp4/mp4.h"
#include "mp4/visual_config.h"

namespace mp4 {
namespace {

constexpr uint32_t kRtp90kHzClock = 90000;  // both payload formats run on a 90 kHz clock
constexpr uint8_t kMpaPayloadType = 14;     // static payload type of MPEG audio
constexpr uint32_t kMpaHeaderBytes = 4;     // MBZ and fragment offset
constexpr uint8_t kVideoPayloadType = 96;

}  // namespace

Result<uint32_t> AddMpegAudioHintTrack(Writer& writer, uint32_t mediaTrackId, uint32_t maxPayloadSize) {
  MP4_TRY(CheckHintable(writer, maxPayloadSize, kMpaHeaderBytes + 1));
  MP4_TRY_ASSIGN(HintSource media, HintSourceOf(writer, mediaTrackId));
  if (media.type != FourCC("soun") || !IsMpegAudioObjectType(media.objectType))
    return Error::Invalid("track " + std::to_string(mediaTrackId) + " is not MPEG audio");
  for (uint32_t size : media.sizes)
    if (size > 0xFFFF) return Error::Invalid("frame larger than the 16-bit fragment offset reaches");
  PayloadFormat f;
  f.payloadType = kMpaPayloadType;
  f.clockRate = kRtp90kHzClock;
  f.rtpmap = "MPA/90000";
  f.payloadHeader = [](const PlannedPacket& p) {
    ByteWriter h;
    h.U16(0);
    h.U16(static_cast<uint16_t>(p.fragmentOffset));
    return std::move(h.bytes());
  };
  f.marker = [](const PlannedPacket&) { return false; };  // audio has no frame marker here
  f.trackSdp = "m=audio 0 RTP/AVP 14\r\na=rtpmap:14 MPA/90000\r\n";
  return WriteHintTrack(writer, mediaTrackId, media,
                        PacketizeInOrder(media, maxPayloadSize, kMpaHeaderBytes, 0, true), f, maxPayloadSize);
}

Result<uint32_t> AddMpeg4VideoHintTrack(Writer& writer, uint32_t mediaTrackId, uint32_t maxPayloadSize) {
  MP4_TRY(CheckHintable(writer, maxPayloadSize, 1));
  MP4_TRY_ASSIGN(HintSource media, HintSourceOf(writer, mediaTrackId));
  if (media.type != FourCC("vide") || media.objectType != 0x20)
    return Error::Invalid("track " + std::to_string(mediaTrackId) + " is not MPEG-4 visual");
  PayloadFormat f;
  f.payloadType = kVideoPayloadType;
  f.clockRate = kRtp90kHzClock;
  f.rtpmap = "MP4V-ES/90000";
  f.marker = [](const PlannedPacket& p) { return p.endsUnit; };  // the last packet of a frame
  const std::string pt = std::to_string(kVideoPayloadType);
  std::string fmtp =
      "profile-level-id=" + std::to_string(media.config ? Mpeg4VisualProfileLevel(*media.config) : 1);
  if (media.config) fmtp += "; config=" + HexText(*media.config);
  f.trackSdp = "m=video 0 RTP/AVP " + pt + "\r\na=rtpmap:" + pt + " " + f.rtpmap + "\r\na=fmtp:" + pt + " " +
               fmtp + "\r\na=mpeg4-esid:" + std::to_string(mediaTrackId) + "\r\n";
  // One frame per packet (or its fragments): receivers take a packet's time as the frame's.
  return WriteHintTrack(writer, mediaTrackId, media, PacketizeInOrder(media, maxPayloadSize, 0, 0, false), f,
                        maxPayloadSize);
}

bool IsMpegAudioObjectType(uint8_t oti) { return oti == 0x69 || oti == 0x6B; }

}  // namespace mp4
