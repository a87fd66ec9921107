// The RTP hint track for AAC: RFC 3640 mpeg4-generic, mode AAC-hbr, as ISMA 1.0 streams it.
#include <algorithm>
#include <cstdio>

#include "mp4/hint_track.h"
#include "mp4/mp4.h"
#include "mp4/writer_impl.h"

namespace mp4 {
namespace {

constexpr uint32_t kSizeLength = 13;  // AU-size bits
constexpr uint32_t kIndexLength = 3;  // AU-Index and AU-Index-delta bits
constexpr uint32_t kAuHeaderBytes = 2;  // 13 + 3 bits
constexpr uint32_t kAuHeadersLengthBytes = 2;
constexpr uint32_t kMaxAuSize = (1u << kSizeLength) - 1;
constexpr uint32_t kMaxInterleaveStride = 1u << kIndexLength;

// One RTP packet: the access units it carries (whole, or one fragment of one).
struct Packet {
  std::vector<uint32_t> units;  // 0-based media sample indexes, in packet order
  uint32_t fragmentOffset = 0;  // fragment of a single unit: where its bytes start
  uint32_t fragmentLength = 0;  // 0: whole units
  bool marker = true;
  uint64_t timestamp = 0;  // media time of the first unit
  uint8_t firstIndex = 0;  // AU-Index of the first unit
  uint8_t indexDelta = 0;  // AU-Index-delta of the others
};

// Splits the units into packets of at most `maxPayload` bytes. Consecutive units go together;
// with `stride` > 1, packet p of each group of stride x stride units carries units p, p+stride,
// p+2*stride, ... so that a lost packet costs scattered frames instead of a run of them.
std::vector<Packet> Packetize(const SampleList& media, uint32_t maxPayload, uint32_t stride) {
  std::vector<uint64_t> times(media.count());
  for (uint32_t i = 1; i < media.count(); ++i) times[i] = times[i - 1] + media.durations[i - 1];
  std::vector<Packet> packets;
  auto fits = [&](const Packet& p, uint32_t unit) {
    uint64_t bytes = kAuHeadersLengthBytes + kAuHeaderBytes * (p.units.size() + 1);
    for (uint32_t u : p.units) bytes += media.sizes[u];
    return bytes + media.sizes[unit] <= maxPayload;
  };
  auto fragment = [&](uint32_t unit) {
    const uint32_t room = maxPayload - kAuHeadersLengthBytes - kAuHeaderBytes;
    for (uint32_t off = 0; off < media.sizes[unit]; off += room) {
      Packet p;
      p.units = {unit};
      p.fragmentOffset = off;
      p.fragmentLength = std::min(room, media.sizes[unit] - off);
      p.marker = off + p.fragmentLength == media.sizes[unit];
      p.timestamp = times[unit];
      p.firstIndex = uint8_t(unit % kMaxInterleaveStride);
      packets.push_back(p);
    }
  };
  const uint32_t n = media.count();
  if (stride <= 1) {
    Packet current;
    for (uint32_t u = 0; u < n; ++u) {
      if (!fits(Packet{}, u)) {
        if (!current.units.empty()) packets.push_back(std::exchange(current, Packet{}));
        fragment(u);
        continue;
      }
      if (!current.units.empty() && !fits(current, u)) packets.push_back(std::exchange(current, Packet{}));
      if (current.units.empty()) {
        current.timestamp = times[u];
        current.firstIndex = uint8_t(u % kMaxInterleaveStride);
      }
      current.units.push_back(u);
    }
    if (!current.units.empty()) packets.push_back(current);
    return packets;
  }
  const uint32_t group = stride * stride;
  for (uint32_t start = 0; start < n; start += group) {
    for (uint32_t p = 0; p < stride; ++p) {
      Packet packet;
      for (uint32_t u = start + p; u < std::min(start + group, n); u += stride) packet.units.push_back(u);
      if (packet.units.empty()) continue;
      packet.timestamp = times[packet.units[0]];
      packet.firstIndex = uint8_t(packet.units[0] % kMaxInterleaveStride);
      packet.indexDelta = uint8_t(stride - 1);
      packets.push_back(packet);
    }
  }
  return packets;
}

// How many units a packet holds when interleaving; 1 means no interleaving. Only tracks whose
// units all last the same (the last may be shorter) are interleaved: a receiver places the
// units of a packet by the RTP time plus index times that duration.
uint32_t InterleaveStride(const SampleList& media, uint32_t maxPayload, uint32_t& constantDuration) {
  constantDuration = media.durations.empty() ? 0 : media.durations[0];
  for (size_t i = 0; i + 1 < media.durations.size(); ++i)
    if (media.durations[i] != constantDuration) return 1;
  if (constantDuration == 0) return 1;
  const uint32_t largest = *std::max_element(media.sizes.begin(), media.sizes.end());
  const uint32_t perPacket = (maxPayload - kAuHeadersLengthBytes) / (kAuHeaderBytes + largest);
  return std::clamp<uint32_t>(perPacket, 1, kMaxInterleaveStride);
}

std::string ConfigHex(const std::vector<uint8_t>& config) {
  std::string hex;
  char b[3];
  for (uint8_t c : config) {
    std::snprintf(b, sizeof b, "%02x", c);
    hex += b;
  }
  return hex;
}

}  // namespace

Result<uint32_t> AddIsmaAacHintTrack(Writer& writer, uint32_t mediaTrackId, bool interleave,
                                     uint32_t maxPayloadSize) {
  Writer::Impl& w = WriterAccess::Of(writer);
  MP4_TRY(w.Usable());
  const NewTrack* media = w.FindNew(mediaTrackId);
  if (!media) return Error::Invalid("only tracks added by this writer can be hinted");
  if (media->handler != FourCC("soun") || !IsAacObjectType(media->objectType))
    return Error::Invalid("track " + std::to_string(mediaTrackId) + " is not AAC");
  if (!media->esConfig) return Error::Invalid("AAC track without configuration");
  const uint32_t minPayload = kAuHeadersLengthBytes + kAuHeaderBytes + 1;
  if (maxPayloadSize < minPayload || maxPayloadSize > 65535 - kRtpHeaderBytes)
    return Error::Invalid("maximum payload size out of range");
  for (uint32_t size : media->samples.sizes)
    if (size > kMaxAuSize) return Error::Invalid("access unit larger than 13-bit AU-size allows");
  if (w.nextTrackId == UINT32_MAX) return Error::Invalid("no free track id");

  uint32_t constantDuration = 0;
  const uint32_t stride = interleave && media->samples.count() > 0
                              ? InterleaveStride(media->samples, maxPayloadSize, constantDuration)
                              : 1;
  const std::vector<Packet> packets = Packetize(media->samples, maxPayloadSize, stride);

  // Everything below reads `media` through a copy of what it needs: adding the hint track may
  // move the track list.
  const SampleList samples = media->samples;
  const uint32_t timeScale = media->timeScale;
  const std::vector<uint8_t> config = *media->esConfig;
  auto audio = ParseAudioConfig(config);
  const uint32_t channels = audio.ok() && audio->channelConfiguration ? audio->channelConfiguration : 1;

  const uint32_t hintId = WriterAccess::AddTrack(writer, FourCC("hint"), timeScale).id;
  HintStatistics stats;
  uint32_t sequence = 0;
  for (size_t i = 0; i < packets.size();) {
    // One hint sample per packet; the fragments of one unit share a sample (and a time).
    size_t end = i + 1;
    while (end < packets.size() && packets[i].fragmentLength && packets[end].fragmentLength &&
           packets[end].units[0] == packets[i].units[0])
      ++end;
    HintSampleBuilder sample;
    for (size_t k = i; k < end; ++k) {
      const Packet& p = packets[k];
      ByteWriter headers;
      headers.U16(uint16_t(p.units.size() * kAuHeaderBytes * 8));
      uint32_t payload = kAuHeadersLengthBytes + kAuHeaderBytes * uint32_t(p.units.size());
      for (size_t u = 0; u < p.units.size(); ++u) {
        const uint8_t index = u == 0 ? p.firstIndex : p.indexDelta;
        headers.U16(uint16_t(samples.sizes[p.units[u]] << kIndexLength | index));
      }
      sample.BeginPacket(p.marker, kIsmaPayloadType, uint16_t(sequence++));
      sample.Immediate(headers.bytes());
      for (uint32_t u : p.units) {
        const uint32_t length = p.fragmentLength ? p.fragmentLength : samples.sizes[u];
        if (length) sample.FromMediaSample(u + 1, p.fragmentOffset, uint16_t(length));
        payload += length;
      }
      stats.AddPacket(payload, uint32_t(headers.size()), p.timestamp, timeScale);
    }
    const uint64_t next = end < packets.size() ? packets[end].timestamp : samples.totalDuration();
    auto written = writer.WriteSample(hintId, sample.bytes(), next - packets[i].timestamp, 0, true);
    if (!written.ok()) return written.take_error();
    i = end;
  }

  // The track's SDP (RFC 3640 section 4.1, ISMA 1.0).
  std::string fmtp = "streamtype=5; profile-level-id=15; mode=AAC-hbr; config=" + ConfigHex(config) +
                     "; SizeLength=13; IndexLength=3; IndexDeltaLength=3";
  if (stride > 1)
    fmtp += "; constantDuration=" + std::to_string(constantDuration) +
            "; maxDisplacement=" + std::to_string(uint64_t(stride * stride - 1) * constantDuration);
  const std::string rtpmap = "mpeg4-generic/" + std::to_string(timeScale) + "/" + std::to_string(channels);
  const std::string sdp = "m=audio 0 RTP/AVP " + std::to_string(kIsmaPayloadType) + "\r\n" +
                          "a=rtpmap:" + std::to_string(kIsmaPayloadType) + " " + rtpmap + "\r\n" +
                          "a=fmtp:" + std::to_string(kIsmaPayloadType) + " " + fmtp + "\r\n" +
                          "a=mpeg4-esid:" + std::to_string(mediaTrackId) + "\r\n" +
                          "a=control:trackID=" + std::to_string(hintId) + "\r\n";
  FinishHintTrack(writer, hintId, mediaTrackId, maxPayloadSize + kRtpHeaderBytes, kIsmaPayloadType, rtpmap, sdp,
                  stats);
  return hintId;
}

}  // namespace mp4
