// Hint tracks, ISMA compliance and optimisation, in the order the exporter runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "mp4/mp4.h"
#include "mp4/box_tree.h"
#include "mp4/reader_impl.h"
#include "tests/common/oracle_tools.h"

namespace {

using mp4::FourCC;
using mp4_test::TempDir;

// AAC frames kept in memory so that a test can write the same audio into several files. `rate`
// goes to AddAudioTrack and each duration is passed on unscaled, so the two must count in the same
// units.
struct Frames {
  uint32_t rate;
  std::vector<uint8_t> config;
  std::vector<mp4::Sample> samples;
};

Frames AacFrames(const TempDir& dir, double seconds) {
  std::string path = dir.Path("frames-src.m4a");
  mp4_test::MakeAacFile(path, seconds, 44100, 2);
  Frames f{44100, mp4::AacConfigLc(44100, 2), {}};
  auto r = mp4::Reader::Open(path);
  EXPECT_TRUE(r.ok());
  for (uint32_t id = 1; id <= r->Track(0).sampleCount; ++id)
    f.samples.push_back(*r->ReadSample(r->Track(0).id, id));
  return f;
}

// Writes the AAC track, then hint track and tags before Close, as the exporter does.
void WriteExport(mp4::Writer& w, const Frames& f, bool hint, bool interleave, uint32_t maxPayload) {
  auto id = w.AddAudioTrack(f.rate);
  ASSERT_TRUE(id.ok());
  // Has to come before the hinting below: AddIsmaAacHintTrack refuses a track without a
  // configuration, as RefusedFilesAreLeftUntouched checks.
  ASSERT_TRUE(w.SetTrackEsConfiguration(*id, f.config).ok());
  if (w.TrackCount(FourCC("soun")) == 1) w.SetAudioProfileLevel(0x0F);
  for (const auto& s : f.samples) ASSERT_TRUE(w.WriteSample(*id, s.bytes, s.duration).ok());
  if (hint) {
    auto h = mp4::AddIsmaAacHintTrack(w, *id, interleave, maxPayload);
    ASSERT_TRUE(h.ok()) << h.error().what;
    EXPECT_EQ(w.TrackType(*h), FourCC("hint"));
  }
  w.SetTag(mp4::Tag::Title, "hinted");
  w.SetTag(mp4::Tag::Tool, "tool");
  auto closed = w.Close();
  ASSERT_TRUE(closed.ok()) << closed.error().what;
}

struct RtpPacket {
  bool marker;
  uint8_t payloadType;
  uint64_t time;  // of its hint sample, hint track units
  std::vector<uint8_t> payload;
};

// Rebuilds the RTP packets of a hint track from its constructors, as a streaming server does.
std::vector<RtpPacket> RtpPackets(const mp4::Reader& r, uint32_t hintId, uint32_t mediaId) {
  std::vector<RtpPacket> out;
  const auto* hint = r.TrackById(hintId);
  EXPECT_NE(hint, nullptr);
  if (!hint) return out;
  EXPECT_EQ(hint->sampleEntry, FourCC("rtp "));
  for (uint32_t id = 1; id <= hint->sampleCount; ++id) {
    auto s = r.ReadSample(hintId, id);
    EXPECT_TRUE(s.ok());
    mp4::ByteReader in(s->bytes);
    uint16_t packets = 0, reserved;
    EXPECT_TRUE(in.U16(packets) && in.U16(reserved));
    for (uint16_t p = 0; p < packets; ++p) {
      // Each packet entry opens with 12 bytes: relative time (4), two bytes of RTP header bits,
      // sequence number (2), flags (2) and the count of constructors (2).
      uint32_t relative = 0;
      uint8_t b0 = 0, b1 = 0;
      uint16_t seq = 0, flags = 0, entries = 0;
      EXPECT_TRUE(in.U32(relative) && in.U8(b0) && in.U8(b1) && in.U16(seq) && in.U16(flags) &&
                  in.U16(entries));
      // The second header byte holds the marker in its top bit and the payload type in the other
      // seven: 0xE1 means marker set, type 97. The time is the hint sample's, so all its packets
      // share it.
      RtpPacket packet{static_cast<bool>(b1 & 0x80),
                       static_cast<uint8_t>(b1 & 0x7F),
                       s->startTime + s->renderingOffset,
                       {}};
      for (uint16_t e = 0; e < entries; ++e) {
        std::span<const uint8_t> c;
        EXPECT_TRUE(in.Bytes(16, c));
        // A constructor fills 16 bytes whatever its kind. A failed EXPECT does not stop the loop,
        // so a short read has to return before c is indexed.
        if (c.size() != 16) return out;
        if (c[0] == 1) {
          // Kind 1 carries its data inline: c[1] is the byte count and the data starts at c[2],
          // which leaves room for 14 bytes.
          packet.payload.insert(packet.payload.end(), c.begin() + 2, c.begin() + 2 + c[1]);
          continue;
        }
        EXPECT_EQ(c[0], 2);
        EXPECT_EQ(static_cast<int8_t>(c[1]), 0) << "the hinted track, first in the hint reference";
        // Kind 2 points into the media track: a length, a sample number from 1 and an offset
        // within that sample. The last 4 bytes are not read.
        mp4::ByteReader f(c.subspan(2));
        uint16_t length = 0;
        uint32_t sample = 0, offset = 0;
        EXPECT_TRUE(f.U16(length) && f.U32(sample) && f.U32(offset));
        auto m = r.ReadSample(mediaId, sample);
        EXPECT_TRUE(m.ok());
        EXPECT_LE(offset + length, m->bytes.size());
        if (!m.ok() || offset + length > m->bytes.size()) continue;
        packet.payload.insert(packet.payload.end(), m->bytes.begin() + offset,
                              m->bytes.begin() + offset + length);
      }
      out.push_back(std::move(packet));
    }
  }
  return out;
}

// Checks the packets as an RFC 3640 AAC-hbr receiver would: every access unit arrives exactly
// once, whole, with its size in the AU header, and no payload exceeds the maximum.
void ExpectHintPacketsCarryTheTrack(const mp4::Reader& r, uint32_t hintId, uint32_t mediaId,
                                    uint32_t maxPayload) {
  const auto* media = r.TrackById(mediaId);
  ASSERT_NE(media, nullptr);
  // The AAC hint track shares the media track's clock, so packet times are compared with sample
  // start times below without conversion.
  EXPECT_EQ(r.TrackById(hintId)->timeScale, media->timeScale);
  // Both are keyed by unit number from 0, one less than the sample id. A fragmented unit grows in
  // `received` over several packets and enters `complete` once its full length is there.
  std::map<uint32_t, std::vector<uint8_t>> received;  // unit index -> bytes so far
  std::set<uint32_t> complete;
  for (const RtpPacket& packet : RtpPackets(r, hintId, mediaId)) {
    EXPECT_EQ(packet.payloadType, 97);
    ASSERT_LE(packet.payload.size(), maxPayload);
    mp4::ByteReader pr(packet.payload);
    uint16_t headerBits;
    ASSERT_TRUE(pr.U16(headerBits));
    // The first field counts the AU headers in bits, not bytes. At 16 bits each, two units give 32
    // and the loop below runs twice.
    ASSERT_EQ(headerBits % 16, 0);
    std::vector<std::pair<uint32_t, uint32_t>> headers;  // size, index
    for (int h = 0; h < headerBits / 16; ++h) {
      uint16_t v;
      ASSERT_TRUE(pr.U16(v));
      // 13 bits of size, then 3 of index: 371 bytes with index 2 are sent as 371 * 8 + 2 = 2970,
      // and 2970 >> 3 is 371 again, 2970 & 7 is 2.
      headers.emplace_back(v >> 3, v & 7);
    }
    ASSERT_FALSE(headers.empty());
    // Units follow in AU-Index order; the first index is the unit's number modulo 8.
    uint32_t unit = 0;
    // Three bits cannot name a unit outright, so the first header is taken as the lowest
    // incomplete unit that matches modulo 8: with units 0 to 9 complete, index 3 means unit 11. A
    // unit still in fragments is incomplete, so its next fragment finds it again.
    for (size_t h = 0; h < headers.size(); ++h) {
      if (h == 0) {
        while (unit < media->sampleCount && (complete.count(unit) || unit % 8 != headers[0].second)) ++unit;
      } else {
        // Later headers hold the distance to the previous unit less one. 0 is the very next unit;
        // an interleaved packet that starts at unit 1 with two deltas of 2 carries units 1, 4 and
        // 7.
        unit += headers[h].second + 1;
      }
      ASSERT_LT(unit, media->sampleCount);
      auto m = r.ReadSample(mediaId, unit + 1);
      // The header states the size of the whole unit even when the packet holds a fragment, so it
      // is compared with the sample and not with the bytes at hand.
      EXPECT_EQ(headers[h].first, m->bytes.size());
      if (h == 0) {
        EXPECT_EQ(packet.time, m->startTime) << "RTP time is the first unit's";
      }
      // Only a packet with a single header may hold a fragment, so there the rest of the payload
      // belongs to that unit. With several headers the units are whole, and their sizes are what
      // separates them.
      const size_t take = headers.size() == 1 ? pr.remaining() : headers[h].first;
      std::span<const uint8_t> data;
      ASSERT_TRUE(pr.Bytes(take, data));
      auto& got = received[unit];
      got.insert(got.end(), data.begin(), data.end());
      // An empty unit is complete as soon as its header arrives. A packet with one header must set
      // the marker when it finishes its unit; with several, the marker is not checked here.
      if (got.size() == m->bytes.size()) {
        EXPECT_TRUE(packet.marker || headers.size() > 1);
        EXPECT_EQ(got, m->bytes);
        EXPECT_TRUE(complete.insert(unit).second) << "unit " << unit << " sent twice";
      } else {
        EXPECT_FALSE(packet.marker) << "marker on a fragment that does not end its unit";
      }
    }
    EXPECT_TRUE(pr.empty());
  }
  // Empty units need no packet of their own; every other unit arrived.
  for (uint32_t u = 0; u < media->sampleCount; ++u) {
    if (r.SampleAt(mediaId, u + 1)->size > 0) {
      EXPECT_TRUE(complete.count(u)) << "unit " << u << " missing";
    }
  }
}

// Payload formats that send frames in order, whole or in fragments, after a payload header of
// `headerBytes` (RFC 2250: 16 zero bits and the fragment offset; RFC 3016: none): the frames come
// out in order and complete, each packet starts at its frame's time on a 90 kHz clock, fragments
// carry their offset, and the marker is set as `markerOnFrameEnd` says.
void ExpectFramesInOrder(const mp4::Reader& r, uint32_t hintId, uint32_t mediaId, uint32_t maxPayload,
                         uint8_t payloadType, size_t headerBytes, bool markerOnFrameEnd) {
  const auto* media = r.TrackById(mediaId);
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(r.TrackById(hintId)->timeScale, 90000u);
  uint32_t frame = 1;
  size_t within = 0;  // bytes of the current frame already sent
  for (const RtpPacket& p : RtpPackets(r, hintId, mediaId)) {
    EXPECT_EQ(p.payloadType, payloadType);
    ASSERT_LE(p.payload.size(), maxPayload);
    ASSERT_GE(p.payload.size(), headerBytes);
    // A 4-byte header stands for the RFC 2250 layout. If a 418-byte frame is cut after 296 bytes,
    // the next packet must open with 00 00 01 28, since 0x0128 is 296.
    if (headerBytes == 4) {
      EXPECT_EQ(p.payload[0] | p.payload[1], 0);
      EXPECT_EQ(static_cast<size_t>(p.payload[2] << 8 | p.payload[3]), within) << "fragment offset";
    }
    // Empty frames put no bytes into a packet, so they are stepped over here and after each
    // finished frame. The second place also lets `frame` pass the end when the last frames are
    // empty, as the final check needs.
    size_t at = headerBytes;
    while (frame <= media->sampleCount && r.SampleAt(mediaId, frame)->size == 0) ++frame;
    ASSERT_LE(frame, media->sampleCount);
    auto info = r.SampleAt(mediaId, frame);
    // A packet that continues a frame is not held to a time. Multiplying before dividing keeps the
    // precision: behind two empty frames of 1152 ticks at 48000 Hz, the first packet is due at
    // 2304 * 90000 / 48000 = 4320.
    if (within == 0) {
      EXPECT_EQ(p.time, (info->startTime + info->renderingOffset) * 90000 / media->timeScale)
          << "frame " << frame;
    }
    while (at < p.payload.size()) {
      auto m = r.ReadSample(mediaId, frame);
      // A packet may end inside a frame or hold several. With 496 bytes of room and a 700-byte
      // frame, 496 are taken and `within` stays at 496; the next packet takes the other 204 and
      // moves on.
      const size_t take = std::min(p.payload.size() - at, m->bytes.size() - within);
      EXPECT_TRUE(
          std::equal(p.payload.begin() + at, p.payload.begin() + at + take, m->bytes.begin() + within))
          << "frame " << frame;
      at += take;
      within += take;
      if (within == m->bytes.size()) {
        within = 0;
        ++frame;
        while (frame <= media->sampleCount && r.SampleAt(mediaId, frame)->size == 0) ++frame;
      }
    }
    if (markerOnFrameEnd) {
      EXPECT_EQ(p.marker, within == 0);
    }
  }
  // Packets that stop too early would pass every check above. The final position shows it, whether
  // whole frames or the rest of one are missing.
  EXPECT_EQ(frame, media->sampleCount + 1) << "frames missing";
  EXPECT_EQ(within, 0u);
}

std::vector<std::vector<uint8_t>> AllSamples(const mp4::Reader& r, uint32_t trackId) {
  std::vector<std::vector<uint8_t>> out;
  for (uint32_t id = 1; id <= r.TrackById(trackId)->sampleCount; ++id)
    out.push_back(r.ReadSample(trackId, id)->bytes);
  return out;
}

// The movie SDP of the `moov` in use (moov/udta/hnti/rtp), without its format field.
std::string MovieSdp(const std::string& path) {
  auto r = mp4::Reader::Open(path);
  EXPECT_TRUE(r.ok());
  if (!r.ok()) return "";
  const auto& impl = mp4::ReaderAccess::Of(*r);
  auto bytes = impl.MoovBytes();
  mp4::ByteReader body(*bytes);
  EXPECT_TRUE(body.Skip(impl.moov.headerSize));
  auto moov = mp4::ParseBoxTree(FourCC("moov"), body);
  EXPECT_TRUE(moov.ok());
  const mp4::BoxNode* rtp = moov->Path({FourCC("udta"), FourCC("hnti"), FourCC("rtp ")});
  // A movie without SDP gives an empty string, not a failure, and so does a box too short for the
  // 4 format bytes dropped below.
  if (!rtp || rtp->data.size() < 4) return "";
  return std::string(rtp->data.begin() + 4, rtp->data.end());
}

TEST(HintTrack, PacketsCarryEveryAccessUnit) {
  TempDir dir;
  Frames f = AacFrames(dir, 1.0);
  // Of 60 bytes, the length field and one AU header take 4, so a unit above 56 bytes has to be
  // split. 1500 leaves room for several smaller units in one packet, in order or interleaved.
  struct Case {
    bool interleave;
    uint32_t maxPayload;
  } cases[] = {{false, 1500}, {true, 1500}, {true, 120}, {false, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.interleave) + " " + std::to_string(c.maxPayload));
    std::string path = dir.Path("hint.mp4");
    {
      auto w = mp4::Writer::Create(path);
      ASSERT_TRUE(w.ok());
      // The movie runs at 90000 and the audio at 44100, so the time scale checked below shows that
      // the hint track follows its media track and not the movie.
      ASSERT_TRUE(w->SetMovieTimeScale(90000).ok());
      WriteExport(*w, f, true, c.interleave, c.maxPayload);
    }
    auto r = mp4::Reader::Open(path);
    ASSERT_TRUE(r.ok()) << r.error().what;
    ASSERT_EQ(r->TrackCount(), 2u);
    EXPECT_EQ(r->Track(1).type, FourCC("hint"));
    EXPECT_EQ(r->TrackById(r->Track(1).id)->timeScale, 44100u);
    ExpectHintPacketsCarryTheTrack(*r, r->Track(1).id, r->Track(0).id, c.maxPayload);
    auto view = mp4_test::Mp4boxParse(path);
    // Without MP4Box just these checks are left out; the probe below and the later cases still
    // run.
    if (view.available) {
      EXPECT_TRUE(view.problems.empty()) << view.problems.front();
      EXPECT_TRUE(view.HasBox("moov/trak/tref/hint"));
      EXPECT_TRUE(view.HasBox("moov/trak/udta/hnti/sdp "));
      EXPECT_TRUE(view.HasBox("moov/trak/udta/hinf/payt"));
    }
    EXPECT_EQ(mp4_test::ProbeWarnings(path), "");
  }
}

// Writes a hinted file, makes it ISMA compliant twice, then optimises it. What must stay the same
// is recorded before the step that could change it: the audio samples before the first ISMA pass,
// the SDP before Optimize.
TEST(ExportSteps, HintIsmaOptimiseKeepsAFileEveryToolReads) {
  TempDir dir;
  Frames f = AacFrames(dir, 2.0);
  std::string path = dir.Path("song.mp4");
  {
    auto w = mp4::Writer::Create(path);
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE(w->SetMovieTimeScale(90000).ok());
    WriteExport(*w, f, true, true, 1500);
  }
  std::vector<std::vector<uint8_t>> before;
  {
    auto r = mp4::Reader::Open(path);
    ASSERT_TRUE(r.ok());
    before = AllSamples(*r, r->Track(0).id);
    ASSERT_TRUE(mp4::ExtractTrackToFile(*r, r->Track(0).id, dir.Path("song.aac")).ok());
  }
  ASSERT_TRUE(mp4::MakeIsmaCompliant(path, true).ok());
  const std::string sdp = MovieSdp(path);
  EXPECT_NE(sdp.find("a=isma-compliance:1,1.0,1\r\n"), std::string::npos) << sdp;
  EXPECT_NE(sdp.find("a=mpeg4-iod: \"data:application/mpeg4-iod;base64,"), std::string::npos) << sdp;
  // Running it twice leaves one set of lines.
  ASSERT_TRUE(mp4::MakeIsmaCompliant(path, true).ok());
  const std::string again = MovieSdp(path);
  EXPECT_EQ(again.find("a=isma-compliance"), again.rfind("a=isma-compliance"));

  ASSERT_TRUE(mp4::Optimize(path).ok());
  auto r = mp4::Reader::Open(path);
  ASSERT_TRUE(r.ok());
  const auto& impl = mp4::ReaderAccess::Of(*r);
  // Asserted first because the next three lines index the list. The movie has to come before the
  // media data, and the exact count rules out any further box.
  ASSERT_GE(impl.topLevel.size(), 3u);
  EXPECT_EQ(impl.topLevel[0].type, FourCC("ftyp"));
  EXPECT_EQ(impl.topLevel[1].type, FourCC("moov"));
  EXPECT_EQ(impl.topLevel[2].type, FourCC("mdat"));
  EXPECT_EQ(impl.topLevel.size(), 3u) << "free space left behind";
  EXPECT_EQ(AllSamples(*r, r->Track(0).id), before);
  EXPECT_EQ(r->GetTag(mp4::Tag::Title), "hinted");
  EXPECT_EQ(MovieSdp(path), again);
  // Constructors name a sample and an offset within it, not a place in the file, so the packets
  // must still come out right after the data has moved.
  ExpectHintPacketsCarryTheTrack(*r, r->Track(1).id, r->Track(0).id, 1500);
  // Samples of the two tracks alternate in half-second chunks.
  const auto& audioChunks = impl.tables[0].chunks();
  const auto& hintChunks = impl.tables[1].chunks();
  ASSERT_GE(audioChunks.size(), 4u);
  ASSERT_GE(hintChunks.size(), 2u);
  EXPECT_LT(hintChunks[0].offset, audioChunks[2].offset);
  // firstSample counts from 0 and sample ids from 1, so a chunk's ids run from firstSample + 1 to
  // firstSample + sampleCount. Comparing start times leaves out the last sample's duration: 22
  // frames of 1024 span 21504 and stay within 22050, 23 would span 22528.
  for (const auto& c : audioChunks)
    EXPECT_LE(r->SampleAt(r->Track(0).id, c.firstSample + c.sampleCount)->startTime -
                  r->SampleAt(r->Track(0).id, c.firstSample + 1)->startTime,
              44100u / 2);

  EXPECT_EQ(mp4_test::ProbeWarnings(path), "");
  mp4_test::FaadDecode(path, dir.Path("song.wav"));
  auto view = mp4_test::Mp4boxParse(path);
  MP4BOX_OR_SKIP(view);
  EXPECT_TRUE(view.problems.empty()) << view.problems.front();
  EXPECT_TRUE(view.HasBox("moov/udta/hnti/rtp "));
  EXPECT_TRUE(view.HasBox("moov/iods"));
}

TEST(ExportSteps, AudioAddedToVideoSurvivesEveryStep) {
  TempDir dir;
  Frames f = AacFrames(dir, 1.0);
  std::string path = dir.Path("clip.mp4");
  mp4_test::MakeVideoFile(path, 1.0, false);
  const std::string video = mp4_test::VideoFrameMd5(path);
  {
    auto w = mp4::Writer::Modify(path);
    ASSERT_TRUE(w.ok());
    // The clip has no audio yet, so WriteExport finds a single sound track and sets the profile
    // level. The new tracks land behind the video, which keeps position 0.
    WriteExport(*w, f, true, true, 1500);
  }
  ASSERT_TRUE(mp4::MakeIsmaCompliant(path, true).ok());
  ASSERT_TRUE(mp4::Optimize(path).ok());
  EXPECT_EQ(mp4_test::VideoFrameMd5(path), video);
  auto r = mp4::Reader::Open(path);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->TrackCount(), 3u);
  EXPECT_EQ(r->Track(0).type, FourCC("vide"));
  EXPECT_EQ(r->Track(1).type, FourCC("soun"));
  EXPECT_EQ(r->Track(2).type, FourCC("hint"));
  EXPECT_EQ(AllSamples(*r, r->Track(1).id).size(), f.samples.size());
  EXPECT_EQ(mp4_test::ProbeWarnings(path), "");
  auto view = mp4_test::Mp4boxParse(path);
  MP4BOX_OR_SKIP(view);
  EXPECT_TRUE(view.problems.empty()) << view.problems.front();
}

// The second-priority hinters, on tracks already in a file that gets modified.
TEST(HintTrack, MpegVideoAndAudioTracksOfAModifiedFile) {
  TempDir dir;
  const std::string path = dir.Path("mp2.mp4");
  mp4_test::MustRun(
      "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=10:duration=1 "
      "-f lavfi -i sine=duration=1 -c:v mpeg4 -q:v 2 -c:a mp2 -b:a 128k " +
      mp4_test::Quote(path));
  const std::string video = mp4_test::VideoFrameMd5(path);
  uint32_t videoId = 0, audioId = 0;
  {
    auto before = mp4::Reader::Open(path);
    ASSERT_TRUE(before.ok());
    videoId = before->Track(0).id;
    audioId = before->Track(1).id;
    EXPECT_EQ(before->Track(1).objectType, 0x6B);
  }
  {
    auto w = mp4::Writer::Modify(path);
    ASSERT_TRUE(w.ok());
    auto v = mp4::AddMpeg4VideoHintTrack(*w, videoId, 1000);
    ASSERT_TRUE(v.ok()) << v.error().what;
    auto a = mp4::AddMpegAudioHintTrack(*w, audioId, 300);  // 128 kb/s frames are ~418 bytes: fragments
    ASSERT_TRUE(a.ok()) << a.error().what;
    // The refused calls use the same writer that is then closed, so the count of 4 tracks below
    // also shows that a refusal adds no track.
    EXPECT_FALSE(mp4::AddMpegAudioHintTrack(*w, videoId, 300).ok()) << "not audio";
    EXPECT_FALSE(mp4::AddMpeg4VideoHintTrack(*w, *v, 300).ok()) << "a hint track";
    EXPECT_FALSE(mp4::AddIsmaAacHintTrack(*w, audioId, true, 1500).ok()) << "not AAC";
    ASSERT_TRUE(w->Close().ok());
  }
  auto r = mp4::Reader::Open(path);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->TrackCount(), 4u);
  {
    SCOPED_TRACE("RFC 3016");
    ExpectFramesInOrder(*r, r->Track(2).id, videoId, 1000, 96, 0, true);
  }
  {
    SCOPED_TRACE("RFC 2250");
    ExpectFramesInOrder(*r, r->Track(3).id, audioId, 300, 14, 4, false);
  }
  EXPECT_EQ(mp4_test::VideoFrameMd5(path), video);
  EXPECT_EQ(mp4_test::ProbeWarnings(path), "");

  // Empty frames carry nothing; when they lead, the first packet still goes out at its time.
  const std::string synthetic = dir.Path("mpa.mp4");
  {
    auto w = mp4::Writer::Create(synthetic);
    ASSERT_TRUE(w.ok());
    auto id = w->AddAudioTrack(48000, 0x6B);
    ASSERT_TRUE(id.ok());
    // 500 bytes less the 4-byte payload header leave 496: the 700-byte frame needs at least two
    // packets, while two frames of 200 fit in one, even with the empty frame between them. The
    // fill byte is the size modulo 256, so 188 for the large one.
    for (size_t size : {0, 0, 700, 200, 0, 200, 200})
      ASSERT_TRUE(w->WriteSample(*id, std::vector<uint8_t>(size, static_cast<uint8_t>(size)), 1152).ok());
    ASSERT_TRUE(mp4::AddMpegAudioHintTrack(*w, *id, 500).ok());
    ASSERT_TRUE(w->Close().ok());
  }
  auto s = mp4::Reader::Open(synthetic);
  ASSERT_TRUE(s.ok());
  {
    SCOPED_TRACE("RFC 2250, leading empty frames");
    ExpectFramesInOrder(*s, s->Track(1).id, s->Track(0).id, 500, 14, 4, false);
  }

  auto view = mp4_test::Mp4boxParse(path);
  MP4BOX_OR_SKIP(view);
  EXPECT_TRUE(view.problems.empty()) << view.problems.front();
}

TEST(ExportSteps, RefusedFilesAreLeftUntouched) {
  TempDir dir;
  Frames f = AacFrames(dir, 0.3);
  // Two audio tracks: not ISMA material.
  std::string two = dir.Path("two.mp4");
  {
    auto w = mp4::Writer::Create(two);
    ASSERT_TRUE(w.ok());
    WriteExport(*w, f, false, false, 1500);
  }
  {
    // A second run on the finished file adds another audio track, the reason for the refusal
    // expected below.
    auto w = mp4::Writer::Modify(two);
    ASSERT_TRUE(w.ok());
    WriteExport(*w, f, false, false, 1500);
  }
  auto bytes = mp4_test::ReadFileBytes(two);
  auto isma = mp4::MakeIsmaCompliant(two, true);
  ASSERT_FALSE(isma.ok());
  EXPECT_EQ(mp4_test::ReadFileBytes(two), bytes);

  // A damaged track: optimising would lose it, so the file stays as it is.
  std::string damaged = dir.Path("damaged.mp4");
  {
    auto w = mp4::Writer::Create(damaged);
    ASSERT_TRUE(w.ok());
    WriteExport(*w, f, false, false, 1500);
  }
  auto data = mp4_test::ReadFileBytes(damaged);
  const std::string stsz = "stsz";
  auto at = std::search(data.begin(), data.end(), stsz.begin(), stsz.end());
  ASSERT_NE(at, data.end());
  // `at` points to the type, followed by 4 bytes of version and flags and 4 of constant size, so
  // index 12 is the high byte of the big-endian sample count. 0xFF there makes it at least
  // 4278190080.
  at[8 + 4] = 0xFF;  // sample count far past the entries
  mp4_test::WriteFileBytes(damaged, data);
  ASSERT_FALSE(mp4::Optimize(damaged).ok());
  EXPECT_EQ(mp4_test::ReadFileBytes(damaged), data);
  // A name with .tmp- would be a work file left behind by one of the two refusals above.
  for (const auto& e : std::filesystem::directory_iterator(dir.Path("")))
    EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();

  // A fragmented file keeps its samples in fragments the movie does not list.
  std::string fragmented = dir.Path("fragmented.mp4");
  mp4_test::MakeAacFile(fragmented, 0.5, 44100, 2,
                        "-movflags frag_keyframe+empty_moov -frag_duration 100000");
  const auto fragments = mp4_test::ReadFileBytes(fragmented);
  // Each call that would rewrite the file in place has to refuse; one comparison afterwards covers
  // all three.
  EXPECT_FALSE(mp4::Optimize(fragmented).ok());
  EXPECT_FALSE(mp4::Writer::Modify(fragmented).ok());
  EXPECT_FALSE(mp4::MakeIsmaCompliant(fragmented, true).ok());
  EXPECT_EQ(mp4_test::ReadFileBytes(fragmented), fragments);

  EXPECT_FALSE(mp4::Optimize(dir.Path("missing.mp4")).ok());
  auto w = mp4::Writer::Create(dir.Path("x.mp4"));
  ASSERT_TRUE(w.ok());
  // The hinter is expected to refuse at once, without waiting for Close: first a track that has no
  // configuration, then an id that no track has.
  auto id = w->AddAudioTrack(44100);
  EXPECT_FALSE(mp4::AddIsmaAacHintTrack(*w, *id, true, 1500).ok()) << "no configuration yet";
  EXPECT_FALSE(mp4::AddIsmaAacHintTrack(*w, *id + 5, true, 1500).ok()) << "unknown track";
}

}  // namespace
