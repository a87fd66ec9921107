/*
 * Builds an RTP hint track next to a media track. CheckHintable comes first, because the packet
 * planning divides the payload size it has bounded. HintSourceOf then copies the media track's
 * sizes and durations, a planner such as PacketizeInOrder groups 0-based unit indexes into
 * packets, and WriteHintTrack turns those packets into hint samples that point back into the media
 * samples. Along the way each packet is added to HintStatistics, and FinishHintTrack uses the
 * totals for the descriptive boxes once the last sample is written. Packets must arrive ordered by
 * the start time of their first unit, since sample durations are differences between those times.
 */
#include "mp4/hint_track.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "mp4/byte_writer.h"
#include "mp4/reader_impl.h"
#include "mp4/wide_math.h"
#include "mp4/writer_impl.h"

namespace mp4 {
namespace {

constexpr uint8_t kImmediateConstructor = 1;
constexpr uint8_t kSampleConstructor = 2;
// Every constructor is 16 bytes; the type and count bytes leave 14 for data.
constexpr size_t kImmediateCapacity = 14;
// Refers to the single id that FinishHintTrack puts in the `hint` box of `tref`.
constexpr int8_t kFirstReferencedTrack = 0;  // index into the `hint` track reference

// One hint sample (ISO/IEC 14496-12 RTP hint sample format): packets whose payload is made of
// immediate bytes and references to samples of the hinted track.
class HintSampleBuilder {
 public:
  // Opens the packet to which later Immediate and FromMediaSample calls append, so it must come
  // before either; both write to the last packet in the list.
  void BeginPacket(bool marker, uint8_t payloadType, uint16_t sequenceSeed) {
    packets_.push_back({marker, payloadType, sequenceSeed, {}});
  }
  // Splits the bytes over as many constructors as needed, the last one padded with zeros: 20 bytes
  // become one constructor of 14 and one of 6. An empty span adds none.
  void Immediate(std::span<const uint8_t> bytes) {
    for (size_t at = 0; at < bytes.size(); at += kImmediateCapacity) {
      std::array<uint8_t, 16> c{};
      const size_t n = std::min(kImmediateCapacity, bytes.size() - at);
      c[0] = kImmediateConstructor;
      c[1] = static_cast<uint8_t>(n);
      std::copy_n(bytes.begin() + at, n, c.begin() + 2);
      packets_.back().constructors.push_back(c);
    }
  }
  // `length` bytes from `offset` in sample `sampleNumber` (1-based) of the hinted track.
  void FromMediaSample(uint32_t sampleNumber, uint32_t offset, uint16_t length) {
    // The fields add up to exactly the 16 bytes of a constructor: 1 + 1 + 2 + 4 + 4 + 2 + 2.
    // Another field here would overrun the array copied into below.
    ByteWriter w;
    w.U8(kSampleConstructor);
    w.U8(static_cast<uint8_t>(kFirstReferencedTrack));
    w.U16(length);
    w.U32(sampleNumber);
    w.U32(offset);
    w.U16(1);  // bytes per compression block
    w.U16(1);  // samples per compression block
    std::array<uint8_t, 16> c{};
    std::copy(w.bytes().begin(), w.bytes().end(), c.begin());
    packets_.back().constructors.push_back(c);
  }
  std::vector<uint8_t> bytes() const {
    ByteWriter w;
    // The packet count and two reserved bytes. With no packets these four bytes are the whole
    // sample, the same form WriteHintTrack writes as its placeholder.
    w.U16(static_cast<uint16_t>(packets_.size()));
    w.U16(0);
    for (const auto& p : packets_) {
      w.U32(0);  // relative transmission time
      w.U8(0);   // P, X and CSRC count: none
      // The marker takes the top bit and the payload type the low seven: type 97 with the marker
      // set gives 0xE1.
      w.U8(static_cast<uint8_t>((p.marker ? 0x80 : 0) | (p.payloadType & 0x7F)));
      w.U16(p.sequenceSeed);
      w.U16(0);  // no extra information, not a B-frame, not a repeat
      w.U16(static_cast<uint16_t>(p.constructors.size()));
      for (const auto& c : p.constructors) w.Bytes(c);
    }
    return std::move(w.bytes());
  }

 private:
  struct PacketEntry {
    bool marker;
    uint8_t payloadType;
    uint16_t sequenceSeed;
    std::vector<std::array<uint8_t, 16>> constructors;
  };
  std::vector<PacketEntry> packets_;
};

// The `hinf` figures, gathered packet by packet.
struct HintStatistics {
  // payloadBytes includes the payload headers, which immediateBytes also counts on their own, but
  // leaves out the RTP headers; largestPacket includes the 12 RTP header bytes.
  uint64_t packets = 0, payloadBytes = 0, immediateBytes = 0, largestPacket = 0;
  std::vector<std::pair<uint64_t, uint32_t>> sends;  // (time in ms, packet bytes) for `maxr`

  // `payload` must already contain `immediate`. `time` is in ticks of `timeScale`, which must not
  // be 0: 45000 ticks at 90000 are stored as 500 ms.
  void AddPacket(uint32_t payload, uint32_t immediate, uint64_t time, uint32_t timeScale) {
    ++packets;
    payloadBytes += payload;
    immediateBytes += immediate;
    largestPacket = std::max<uint64_t>(largestPacket, payload + kRtpHeaderBytes);
    sends.emplace_back(time * 1000 / timeScale, payload + kRtpHeaderBytes);
  }
  // Slides a window of less than 1000 ms over the sends, which must be in time order. With 500
  // bytes each at 0, 400 and 1000 ms, the send at 1000 pushes out the one at 0, so the result is
  // 1000 and not 1500. `start` can't pass `end`, as the difference is then 0.
  uint64_t MaxBytesPerSecond() const {
    uint64_t best = 0, window = 0;
    for (size_t end = 0, start = 0; end < sends.size(); ++end) {
      window += sends[end].second;
      while (sends[end].first - sends[start].first >= 1000) window -= sends[start++].second;
      best = std::max(best, window);
    }
    return best;
  }
};

// Rescales a time between clocks: 88200 at 44100 becomes 180000 at 90000. The product goes through
// Wide because t * to can exceed 64 bits for long tracks.
uint64_t ToClock(uint64_t t, uint32_t from, uint32_t to) {
  return Wide::Product(t, to).DividedSaturated(from);
}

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

std::vector<uint8_t> RtpSampleEntry(uint32_t timeScale, uint32_t maxPacketSize) {
  ByteWriter entry;
  size_t box = entry.BeginBox(FourCC("rtp "));
  entry.Zeros(6);
  entry.U16(1);  // data reference index
  entry.U16(1);  // hint track version
  entry.U16(1);  // highest compatible version
  entry.U32(maxPacketSize);
  // `tims` is a child of the entry, so it has to be closed before the outer box.
  size_t tims = entry.BeginBox(FourCC("tims"));
  entry.U32(timeScale);
  entry.EndBox(tims);
  entry.EndBox(box);
  return std::move(entry.bytes());
}

// Reads the track's total duration, so all hint samples must have been written. The average rate
// is in bits per second: 10000 bytes over 180000 ticks at 90000 give 40000. A track without
// packets or without duration gets 0 instead of a division by zero.
std::vector<uint8_t> HintMediaHeader(const NewTrack& t, const HintStatistics& stats) {
  const uint64_t duration = t.samples.totalDuration();
  const uint64_t totalBytes = stats.payloadBytes + stats.packets * kRtpHeaderBytes;
  ByteWriter hmhd;
  size_t box = hmhd.BeginFullBox(FourCC("hmhd"), 0, 0);
  hmhd.U16(static_cast<uint16_t>(std::min<uint64_t>(stats.largestPacket, 0xFFFF)));
  hmhd.U16(static_cast<uint16_t>(stats.packets ? totalBytes / stats.packets : 0));
  hmhd.U32(static_cast<uint32_t>(std::min<uint64_t>(stats.MaxBytesPerSecond() * 8, UINT32_MAX)));
  hmhd.U32(static_cast<uint32_t>(
      duration ? std::min<uint64_t>(totalBytes * 8 * t.timeScale / duration, UINT32_MAX) : 0));
  hmhd.U32(0);
  hmhd.EndBox(box);
  return std::move(hmhd.bytes());
}

// The `hinf` statistics of a finished hint track.
BoxNode HintInformation(const NewTrack& t, const PayloadFormat& format, const HintStatistics& stats) {
  // Totals that include RTP headers are derived here, because the statistics keep payload bytes
  // only.
  const uint64_t totalBytes = stats.payloadBytes + stats.packets * kRtpHeaderBytes;
  BoxNode hinf = BoxNode::Container(FourCC("hinf"));
  hinf.children.push_back(U64Box(FourCC("trpy"), totalBytes));
  hinf.children.push_back(U64Box(FourCC("nump"), stats.packets));
  hinf.children.push_back(U64Box(FourCC("tpyl"), stats.payloadBytes));
  ByteWriter maxr;
  maxr.U32(1000);  // period in milliseconds
  maxr.U32(static_cast<uint32_t>(std::min<uint64_t>(stats.MaxBytesPerSecond(), UINT32_MAX)));
  hinf.children.push_back(BoxNode::Leaf(FourCC("maxr"), std::move(maxr.bytes())));
  // Payload copied from media samples is what remains after the immediate bytes; this holds
  // because AddPacket counts the payload headers in both figures.
  hinf.children.push_back(U64Box(FourCC("dmed"), stats.payloadBytes - stats.immediateBytes));
  hinf.children.push_back(U64Box(FourCC("dimm"), stats.immediateBytes));
  hinf.children.push_back(U64Box(FourCC("drep"), 0));
  // Both transmission offsets are 0 because HintSampleBuilder writes 0 as the relative time of
  // each packet.
  hinf.children.push_back(U32Box(FourCC("tmin"), 0));
  hinf.children.push_back(U32Box(FourCC("tmax"), 0));
  hinf.children.push_back(U32Box(FourCC("pmax"), static_cast<uint32_t>(stats.largestPacket)));
  // The longest hint sample, in milliseconds. Fragments of one unit share a sample, so they count
  // as one duration.
  uint32_t longest = 0;
  for (uint32_t d : t.samples.durations)
    longest =
        std::max<uint32_t>(longest, static_cast<uint32_t>(static_cast<uint64_t>(d) * 1000 / t.timeScale));
  hinf.children.push_back(U32Box(FourCC("dmax"), longest));
  ByteWriter payt;
  payt.U32(format.payloadType);
  // The length goes into a single byte, so rtpmap has to stay below 256 characters.
  payt.U8(static_cast<uint8_t>(format.rtpmap.size()));
  payt.Text(format.rtpmap);
  hinf.children.push_back(BoxNode::Leaf(FourCC("payt"), std::move(payt.bytes())));
  return hinf;
}

// The `rtp ` sample entry, `hmhd`, `tref` and `udta` (SDP and `hinf`) of a finished hint track,
// and the movie SDP box when the movie has none.
void FinishHintTrack(Writer::Impl& w, NewTrack& t, uint32_t mediaTrackId, uint32_t maxPacketSize,
                     const PayloadFormat& format, const std::string& trackSdp, const HintStatistics& stats) {
  // Uses the hint track's own time scale, which is the RTP clock given to AddTrack, and not that
  // of the media.
  t.sampleEntryBox = RtpSampleEntry(t.timeScale, maxPacketSize);
  t.mediaHeaderBox = HintMediaHeader(t, stats);

  BoxNode tref = BoxNode::Container(FourCC("tref"));
  tref.children.push_back(U32Box(FourCC("hint"), mediaTrackId));
  t.extraTrackBoxes.push_back(std::move(tref));

  BoxNode udta = BoxNode::Container(FourCC("udta"));
  ByteWriter sdp;
  sdp.Text(trackSdp);
  udta.ChildOrAdd(FourCC("hnti")).children.push_back(BoxNode::Leaf(FourCC("sdp "), std::move(sdp.bytes())));
  udta.children.push_back(HintInformation(t, format, stats));
  t.extraTrackBoxes.push_back(std::move(udta));

  // The movie SDP; ISMA compliance adds its lines to it later.
  BoxNode& movieHnti = w.moov.ChildOrAdd(FourCC("udta")).ChildOrAdd(FourCC("hnti"));
  // Added once per movie: a second hint track finds the box and leaves it alone. It holds only the
  // format tag, with no session text yet.
  if (!movieHnti.Child(FourCC("rtp "))) {
    ByteWriter rtp;
    rtp.Type(FourCC("sdp "));
    movieHnti.children.push_back(BoxNode::Leaf(FourCC("rtp "), std::move(rtp.bytes())));
  }
}

}  // namespace

// Running sum of the durations, starting at 0. The last duration isn't used here; TotalDuration
// includes it and so gives the end of the last unit.
std::vector<uint64_t> HintSource::StartTimes() const {
  std::vector<uint64_t> t(sizes.size());
  for (size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] + durations[i - 1];
  return t;
}

uint64_t HintSource::TotalDuration() const {
  uint64_t t = 0;
  for (uint32_t d : durations) t += d;
  return t;
}

// Media bytes only, without payload or RTP headers. A fragment reports its own length, as its
// unit's size would count the whole unit once per fragment.
uint32_t PlannedPacket::DataBytes(const HintSource& s) const {
  if (fragment()) return fragmentLength;
  uint32_t n = 0;
  for (uint32_t u : units) n += s.sizes[u];
  return n;
}

// Looks among the tracks added in this session first, then in the original file. The result owns
// copies of the tables, so it stays usable while WriteHintTrack adds a track to the same writer.
Result<HintSource> HintSourceOf(Writer& writer, uint32_t trackId) {
  Writer::Impl& w = WriterAccess::Of(writer);
  HintSource s;
  if (const NewTrack* t = w.FindNew(trackId)) {
    if (t->handler == FourCC("hint")) return Error::Invalid("a hint track cannot be hinted");
    s.type = t->handler;
    s.objectType = t->objectType;
    s.timeScale = t->timeScale;
    s.sizes = t->samples.sizes;
    s.durations = t->samples.durations;
    s.renderingOffsets = t->samples.renderingOffsets;
    s.config = t->esConfig;
    return s;
  }
  if (!w.original) return Error::Invalid("no track " + std::to_string(trackId));
  const Reader::Impl& old = ReaderAccess::Of(*w.original);
  // Set by Find and read only once the track is known to exist; it selects the sample table
  // belonging to that track.
  size_t index;
  const TrackInfo* t = old.Find(trackId, &index);
  if (!t) return Error::Invalid("no track " + std::to_string(trackId));
  if (!t->sampleTableError.empty()) return Error::Invalid(t->sampleTableError);
  s.type = t->type;
  s.objectType = t->objectType;
  s.timeScale = t->timeScale;
  s.config = t->decoderConfig;
  const SampleTable& table = old.tables[index];
  s.sizes.reserve(table.count());
  s.durations.reserve(table.count());
  for (uint32_t i = 0; i < table.count(); ++i) {
    const SampleInfo info = table.At(i);
    s.sizes.push_back(info.size);
    s.durations.push_back(info.duration);
    if (info.renderingOffset != 0 && s.renderingOffsets.empty()) s.renderingOffsets.assign(i, 0);
    if (!s.renderingOffsets.empty()) s.renderingOffsets.push_back(info.renderingOffset);
  }
  return s;
}

std::vector<PlannedPacket> PacketizeInOrder(const HintSource& s, uint32_t maxPayload,
                                            uint32_t packetHeaderBytes, uint32_t unitHeaderBytes,
                                            bool aggregate) {
  // Trace with a 1000-byte payload, 2 packet header bytes and 2 per unit: units of 400 and 500
  // bring `used` to 404 and then 906; a third of 300 would need 1208, so it starts a new packet.
  std::vector<PlannedPacket> packets;
  PlannedPacket current;
  uint64_t used = packetHeaderBytes;
  auto flush = [&] {
    if (!current.units.empty()) packets.push_back(std::exchange(current, PlannedPacket{}));
    used = packetHeaderBytes;
  };
  // Largest piece of a unit that fits in a packet by itself. It must be at least 1, or the
  // subtraction wraps or the fragment loop stops advancing; the hinters ensure this through the
  // minimum they pass to CheckHintable.
  const uint32_t room = maxPayload - packetHeaderBytes - unitHeaderBytes;
  for (uint32_t u = 0; u < s.count(); ++u) {
    const uint32_t size = s.sizes[u];
    // The unit's time isn't lost: WriteHintTrack measures up to the next packet's first unit, so
    // the sample before it lasts longer.
    if (size == 0 && unitHeaderBytes == 0) continue;  // nothing to send for it
    if (size > room) {
      // Sends the pending whole units first, keeping packets in decoding order.
      flush();
      // With room for 996 bytes, a unit of 2000 yields fragments at 0, 996 and 1992, of 996, 996
      // and 8 bytes; only the last has endsUnit set.
      for (uint32_t off = 0; off < size; off += room) {
        PlannedPacket p;
        p.units = {u};
        p.fragmentOffset = off;
        p.fragmentLength = std::min(room, size - off);
        p.endsUnit = off + p.fragmentLength == size;
        packets.push_back(p);
      }
      continue;
    }
    if (!current.units.empty() && (!aggregate || used + unitHeaderBytes + size > maxPayload)) flush();
    current.units.push_back(u);
    used += unitHeaderBytes + size;
  }
  flush();
  return packets;
}

// Run before anything is added to the writer, so a refusal leaves it unchanged. `minPayloadSize`
// is the format's header bytes plus at least one byte of data.
Result<void> CheckHintable(Writer& writer, uint32_t maxPayloadSize, uint32_t minPayloadSize) {
  Writer::Impl& w = WriterAccess::Of(writer);
  MP4_TRY(w.Usable());
  // With the 12-byte RTP header a packet then stays within 65535 bytes, which keeps fragment
  // lengths and the largest packet size within their 16-bit fields.
  if (maxPayloadSize < minPayloadSize || maxPayloadSize > 65535 - kRtpHeaderBytes)
    return Error::Invalid("maximum payload size out of range");
  if (w.nextTrackId == UINT32_MAX) return Error::Invalid("no free track id");
  return {};
}

Result<uint32_t> WriteHintTrack(Writer& writer, uint32_t mediaTrackId, const HintSource& source,
                                const std::vector<PlannedPacket>& packets, const PayloadFormat& format,
                                uint32_t maxPayloadSize) {
  const std::vector<uint64_t> starts = source.StartTimes();
  // Absolute times are converted and then subtracted, so rounding doesn't build up: 1024 ticks at
  // 44100 are about 2089.8 at 90000, and converting each duration separately would drift.
  auto clock = [&](uint64_t t) { return ToClock(t, source.timeScale, format.clockRate); };
  auto offset = [&](uint32_t unit) {
    return source.renderingOffsets.empty()
               ? 0
               : source.renderingOffsets[unit] * static_cast<int64_t>(format.clockRate) /
                     static_cast<int64_t>(source.timeScale);
  };
  const uint32_t hintId = WriterAccess::AddTrack(writer, FourCC("hint"), format.clockRate).id;
  HintStatistics stats;
  uint32_t sequence = 0;
  // Hint samples are timed by their durations from 0: when the first packet starts later (its
  // units came after empty ones), an empty hint sample holds the place.
  if (!packets.empty()) {
    // The placeholder lasts until the first real packet is due, which keeps all later samples
    // aligned with the media.
    if (const uint64_t first = clock(starts[packets[0].units[0]]); first > 0) {
      const uint8_t noPackets[4] = {0, 0, 0, 0};
      MP4_TRY(writer.WriteSample(hintId, noPackets, first, 0, true));
    }
  }
  for (size_t i = 0; i < packets.size();) {
    // The fragments of one unit share a hint sample (and a time); other packets have their own.
    size_t end = i + 1;
    // Comparing unit numbers separates two large units that follow each other, since both consist
    // of fragments.
    while (end < packets.size() && packets[i].fragment() && packets[end].fragment() &&
           packets[end].units[0] == packets[i].units[0])
      ++end;
    HintSampleBuilder sample;
    const uint64_t time = clock(starts[packets[i].units[0]]);
    for (size_t k = i; k < end; ++k) {
      const PlannedPacket& p = packets[k];
      const std::vector<uint8_t> header =
          format.payloadHeader ? format.payloadHeader(p) : std::vector<uint8_t>{};
      // Numbering runs through the whole track, across fragments and samples, and wraps to 0 after
      // 65535 as RTP sequence numbers do.
      sample.BeginPacket(format.marker(p), format.payloadType, static_cast<uint16_t>(sequence++));
      sample.Immediate(header);
      for (uint32_t u : p.units) {
        const uint32_t length = p.fragment() ? p.fragmentLength : source.sizes[u];
        // An empty unit adds no media reference, though its header may already be among the
        // immediate bytes. The +1 turns the 0-based index into a 1-based sample number.
        if (length) sample.FromMediaSample(u + 1, p.fragmentOffset, static_cast<uint16_t>(length));
      }
      stats.AddPacket(static_cast<uint32_t>(header.size()) + p.DataBytes(source),
                      static_cast<uint32_t>(header.size()), time, format.clockRate);
    }
    // The sample lasts until the next group's first unit, or to the end of the media for the last
    // group. An earlier start in the next group would make the unsigned difference wrap.
    const uint64_t next =
        end < packets.size() ? clock(starts[packets[end].units[0]]) : clock(source.TotalDuration());
    auto written = writer.WriteSample(hintId, sample.bytes(), next - time, offset(packets[i].units[0]), true);
    if (!written.ok()) return written.take_error();
    i = end;
  }
  Writer::Impl& w = WriterAccess::Of(writer);
  NewTrack* hint = w.FindNew(hintId);
  assert(hint && "the hint track was added above");
  // The control line is appended here because the hint track's id isn't known until AddTrack has
  // run.
  FinishHintTrack(w, *hint, mediaTrackId, maxPayloadSize + kRtpHeaderBytes, format,
                  format.trackSdp + "a=control:trackID=" + std::to_string(hintId) + "\r\n", stats);
  return hintId;
}

std::string HexText(std::span<const uint8_t> bytes) {
  std::string hex;
  // Two digits and the terminating null; the zero-padded format keeps 0x0A as "0a", so each byte
  // takes exactly two characters.
  char b[3];
  for (uint8_t c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    hex += b;
  }
  return hex;
}

}  // namespace mp4
