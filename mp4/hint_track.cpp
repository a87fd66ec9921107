#include "mp4/hint_track.h"

#include <algorithm>

#include "mp4/byte_writer.h"
#include "mp4/writer_impl.h"

namespace mp4 {
namespace {

constexpr uint8_t kImmediateConstructor = 1;
constexpr uint8_t kSampleConstructor = 2;
constexpr size_t kImmediateCapacity = 14;
constexpr int8_t kFirstReferencedTrack = 0;  // index into the `hint` track reference

BoxNode U64Box(FourCC type, uint64_t v) {
  ByteWriter w;
  w.U64(v);
  return BoxNode::Leaf(type, std::move(w.bytes()));
}

BoxNode U32Box(FourCC type, uint32_t v) {
  ByteWriter w;
  w.U32(v);
  return BoxNode::Leaf(type, std::move(w.bytes()));
}

BoxNode TextBox(FourCC type, const std::string& text, bool withFormat) {
  ByteWriter w;
  if (withFormat) w.Type(FourCC("sdp "));
  w.Text(text);
  return BoxNode::Leaf(type, std::move(w.bytes()));
}

}  // namespace

void HintSampleBuilder::BeginPacket(bool marker, uint8_t payloadType, uint16_t sequenceSeed) {
  packets_.push_back({marker, payloadType, sequenceSeed, {}});
}

void HintSampleBuilder::Immediate(std::span<const uint8_t> bytes) {
  for (size_t at = 0; at < bytes.size(); at += kImmediateCapacity) {
    std::array<uint8_t, 16> c{};
    const size_t n = std::min(kImmediateCapacity, bytes.size() - at);
    c[0] = kImmediateConstructor;
    c[1] = uint8_t(n);
    std::copy_n(bytes.begin() + at, n, c.begin() + 2);
    packets_.back().constructors.push_back(c);
  }
}

void HintSampleBuilder::FromMediaSample(uint32_t sampleNumber, uint32_t offset, uint16_t length) {
  ByteWriter w;
  w.U8(kSampleConstructor);
  w.U8(uint8_t(kFirstReferencedTrack));
  w.U16(length);
  w.U32(sampleNumber);
  w.U32(offset);
  w.U16(1);  // bytes per compression block
  w.U16(1);  // samples per compression block
  std::array<uint8_t, 16> c{};
  std::copy(w.bytes().begin(), w.bytes().end(), c.begin());
  packets_.back().constructors.push_back(c);
}

std::vector<uint8_t> HintSampleBuilder::bytes() const {
  ByteWriter w;
  w.U16(uint16_t(packets_.size()));
  w.U16(0);
  for (const auto& p : packets_) {
    w.U32(0);  // relative transmission time
    w.U8(0);   // P, X and CSRC count: none
    w.U8(uint8_t((p.marker ? 0x80 : 0) | (p.payloadType & 0x7F)));
    w.U16(p.sequenceSeed);
    w.U16(0);  // no extra information, not a B-frame, not a repeat
    w.U16(uint16_t(p.constructors.size()));
    for (const auto& c : p.constructors) w.Bytes(c);
  }
  return std::move(w.bytes());
}

void HintStatistics::AddPacket(uint32_t payload, uint32_t immediate, uint64_t mediaTime, uint32_t timeScale) {
  ++packets;
  payloadBytes += payload;
  immediateBytes += immediate;
  largestPacket = std::max<uint64_t>(largestPacket, payload + kRtpHeaderBytes);
  sends.emplace_back(timeScale ? mediaTime * 1000 / timeScale : 0, payload + kRtpHeaderBytes);
}

uint64_t HintStatistics::MaxBytesPerSecond() const {
  uint64_t best = 0, window = 0;
  for (size_t end = 0, start = 0; end < sends.size(); ++end) {
    window += sends[end].second;
    while (sends[end].first - sends[start].first >= 1000) window -= sends[start++].second;
    best = std::max(best, window);
  }
  return best;
}

void FinishHintTrack(Writer& writer, uint32_t hintTrackId, uint32_t mediaTrackId, uint32_t maxPacketSize,
                     uint8_t payloadType, const std::string& rtpmap, const std::string& trackSdp,
                     const HintStatistics& stats) {
  Writer::Impl& w = WriterAccess::Of(writer);
  NewTrack& t = *w.FindNew(hintTrackId);
  const uint64_t duration = t.samples.totalDuration();
  const uint64_t totalBytes = stats.payloadBytes + stats.packets * kRtpHeaderBytes;

  ByteWriter entry;
  size_t box = entry.BeginBox(FourCC("rtp "));
  entry.Zeros(6);
  entry.U16(1);  // data reference index
  entry.U16(1);  // hint track version
  entry.U16(1);  // highest compatible version
  entry.U32(maxPacketSize);
  size_t tims = entry.BeginBox(FourCC("tims"));
  entry.U32(t.timeScale);
  entry.EndBox(tims);
  entry.EndBox(box);
  t.sampleEntryBox = std::move(entry.bytes());

  ByteWriter hmhd;
  box = hmhd.BeginFullBox(FourCC("hmhd"), 0, 0);
  hmhd.U16(uint16_t(std::min<uint64_t>(stats.largestPacket, 0xFFFF)));
  hmhd.U16(uint16_t(stats.packets ? totalBytes / stats.packets : 0));
  hmhd.U32(uint32_t(std::min<uint64_t>(stats.MaxBytesPerSecond() * 8, UINT32_MAX)));
  hmhd.U32(uint32_t(duration ? std::min<uint64_t>(totalBytes * 8 * t.timeScale / duration, UINT32_MAX) : 0));
  hmhd.U32(0);
  hmhd.EndBox(box);
  t.mediaHeaderBox = std::move(hmhd.bytes());

  BoxNode tref = BoxNode::Container(FourCC("tref"));
  tref.children.push_back(U32Box(FourCC("hint"), mediaTrackId));
  t.extraTrackBoxes.push_back(std::move(tref));

  BoxNode udta = BoxNode::Container(FourCC("udta"));
  BoxNode& hnti = udta.ChildOrAdd(FourCC("hnti"));
  hnti.children.push_back(TextBox(FourCC("sdp "), trackSdp, false));
  BoxNode& hinf = udta.ChildOrAdd(FourCC("hinf"));
  hinf.children.push_back(U64Box(FourCC("trpy"), totalBytes));
  hinf.children.push_back(U64Box(FourCC("nump"), stats.packets));
  hinf.children.push_back(U64Box(FourCC("tpyl"), stats.payloadBytes));
  {
    ByteWriter maxr;
    maxr.U32(1000);  // period in milliseconds
    maxr.U32(uint32_t(std::min<uint64_t>(stats.MaxBytesPerSecond(), UINT32_MAX)));
    hinf.children.push_back(BoxNode::Leaf(FourCC("maxr"), std::move(maxr.bytes())));
  }
  hinf.children.push_back(U64Box(FourCC("dmed"), stats.payloadBytes - stats.immediateBytes));
  hinf.children.push_back(U64Box(FourCC("dimm"), stats.immediateBytes));
  hinf.children.push_back(U64Box(FourCC("drep"), 0));
  hinf.children.push_back(U32Box(FourCC("tmin"), 0));
  hinf.children.push_back(U32Box(FourCC("tmax"), 0));
  hinf.children.push_back(U32Box(FourCC("pmax"), uint32_t(stats.largestPacket)));
  uint32_t longest = 0;
  for (uint32_t d : t.samples.durations)
    longest = std::max<uint32_t>(longest, uint32_t(uint64_t(d) * 1000 / t.timeScale));
  hinf.children.push_back(U32Box(FourCC("dmax"), longest));
  {
    ByteWriter payt;
    payt.U32(payloadType);
    payt.U8(uint8_t(rtpmap.size()));
    payt.Text(rtpmap);
    hinf.children.push_back(BoxNode::Leaf(FourCC("payt"), std::move(payt.bytes())));
  }
  t.extraTrackBoxes.push_back(std::move(udta));

  // The movie SDP; ISMA compliance adds its lines to it later.
  BoxNode& movieHnti = w.moov.ChildOrAdd(FourCC("udta")).ChildOrAdd(FourCC("hnti"));
  if (!movieHnti.Child(FourCC("rtp "))) movieHnti.children.push_back(TextBox(FourCC("rtp "), "", true));
}

}  // namespace mp4
