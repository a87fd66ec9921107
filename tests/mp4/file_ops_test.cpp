// Hint tracks, ISMA compliance and optimisation, in the order the exporter runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "mp4/mp4.h"
#include "mp4/box_tree.h"
#include "mp4/reader_impl.h"
#include "tests/mp4/tools.h"

namespace {

using mp4::FourCC;
using mp4test::TempDir;

struct Frames {
  uint32_t rate;
  std::vector<uint8_t> config;
  std::vector<mp4::Sample> samples;
};

Frames AacFrames(const TempDir& dir, double seconds) {
  std::string path = dir.Path("frames-src.m4a");
  mp4test::MakeAacFile(path, seconds, 44100, 2);
  Frames f{44100, mp4::AacConfigLc(44100, 2), {}};
  auto r = mp4::Reader::Open(path);
  EXPECT_TRUE(r.ok());
  for (uint32_t id = 1; id <= r->Track(0).sampleCount; ++id) f.samples.push_back(*r->ReadSample(r->Track(0).id, id));
  return f;
}

// Writes the AAC track, then hint track and tags before Close, as the exporter does.
void WriteExport(mp4::Writer& w, const Frames& f, bool hint, bool interleave, uint32_t maxPayload) {
  auto id = w.AddAudioTrack(f.rate);
  ASSERT_TRUE(id.ok());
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

// Rebuilds the RTP payloads of a hint track from its constructors and checks them as an RFC 3640
// AAC-hbr receiver would: every access unit arrives exactly once, whole, with its size in the AU
// header, and no payload exceeds the maximum.
void ExpectHintPacketsCarryTheTrack(const mp4::Reader& r, uint32_t hintId, uint32_t mediaId, uint32_t maxPayload) {
  const auto* media = r.TrackById(mediaId);
  const auto* hint = r.TrackById(hintId);
  ASSERT_NE(media, nullptr);
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->sampleEntry, FourCC("rtp "));
  EXPECT_EQ(hint->timeScale, media->timeScale);
  std::map<uint32_t, std::vector<uint8_t>> received;  // unit index -> bytes so far
  std::set<uint32_t> complete;
  for (uint32_t id = 1; id <= hint->sampleCount; ++id) {
    auto s = r.ReadSample(hintId, id);
    ASSERT_TRUE(s.ok());
    mp4::ByteReader in(s->bytes);
    uint16_t packets, reserved;
    ASSERT_TRUE(in.U16(packets) && in.U16(reserved));
    for (uint16_t p = 0; p < packets; ++p) {
      uint32_t relative;
      uint8_t b0, b1;
      uint16_t seq, flags, entries;
      ASSERT_TRUE(in.U32(relative) && in.U8(b0) && in.U8(b1) && in.U16(seq) && in.U16(flags) && in.U16(entries));
      EXPECT_EQ(b1 & 0x7F, 97);
      std::vector<uint8_t> payload;
      for (uint16_t e = 0; e < entries; ++e) {
        std::span<const uint8_t> c;
        ASSERT_TRUE(in.Bytes(16, c));
        if (c[0] == 1) {
          payload.insert(payload.end(), c.begin() + 2, c.begin() + 2 + c[1]);
        } else {
          ASSERT_EQ(c[0], 2);
          EXPECT_EQ(int8_t(c[1]), 0);
          mp4::ByteReader f(c.subspan(2));
          uint16_t length;
          uint32_t sample, offset;
          ASSERT_TRUE(f.U16(length) && f.U32(sample) && f.U32(offset));
          auto m = r.ReadSample(mediaId, sample);
          ASSERT_TRUE(m.ok());
          ASSERT_LE(offset + length, m->bytes.size());
          payload.insert(payload.end(), m->bytes.begin() + offset, m->bytes.begin() + offset + length);
        }
      }
      ASSERT_LE(payload.size(), maxPayload);
      mp4::ByteReader pr(payload);
      uint16_t headerBits;
      ASSERT_TRUE(pr.U16(headerBits));
      ASSERT_EQ(headerBits % 16, 0);
      std::vector<std::pair<uint32_t, uint32_t>> headers;  // size, index
      for (int h = 0; h < headerBits / 16; ++h) {
        uint16_t v;
        ASSERT_TRUE(pr.U16(v));
        headers.emplace_back(v >> 3, v & 7);
      }
      ASSERT_FALSE(headers.empty());
      // Units follow in AU-Index order; the first index is the unit's number modulo 8.
      uint32_t unit = 0;
      for (size_t h = 0; h < headers.size(); ++h) {
        if (h == 0) {
          // Find the first not yet complete unit with this index.
          unit = 0;
          while (unit < media->sampleCount && (complete.count(unit) || unit % 8 != headers[0].second)) ++unit;
        } else {
          unit += headers[h].second + 1;
        }
        ASSERT_LT(unit, media->sampleCount);
        auto m = r.ReadSample(mediaId, unit + 1);
        EXPECT_EQ(headers[h].first, m->bytes.size());
        const size_t take = headers.size() == 1 ? pr.remaining() : headers[h].first;
        std::span<const uint8_t> data;
        ASSERT_TRUE(pr.Bytes(take, data));
        auto& got = received[unit];
        got.insert(got.end(), data.begin(), data.end());
        const bool marker = b1 & 0x80;
        if (got.size() == m->bytes.size()) {
          EXPECT_TRUE(marker || headers.size() > 1);
          EXPECT_EQ(got, m->bytes);
          EXPECT_TRUE(complete.insert(unit).second) << "unit " << unit << " sent twice";
        } else {
          EXPECT_FALSE(marker) << "marker on a fragment that does not end its unit";
        }
      }
      EXPECT_TRUE(pr.empty());
    }
  }
  // Empty units need no packet of their own; every other unit arrived.
  for (uint32_t u = 0; u < media->sampleCount; ++u)
    if (r.SampleAt(mediaId, u + 1)->size > 0) {
      EXPECT_TRUE(complete.count(u)) << "unit " << u << " missing";
    }
}

std::vector<std::vector<uint8_t>> AllSamples(const mp4::Reader& r, uint32_t trackId) {
  std::vector<std::vector<uint8_t>> out;
  for (uint32_t id = 1; id <= r.TrackById(trackId)->sampleCount; ++id) out.push_back(r.ReadSample(trackId, id)->bytes);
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
  if (!rtp || rtp->data.size() < 4) return "";
  return std::string(rtp->data.begin() + 4, rtp->data.end());
}

TEST(HintTrack, PacketsCarryEveryAccessUnit) {
  TempDir dir;
  Frames f = AacFrames(dir, 1.0);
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
      ASSERT_TRUE(w->SetMovieTimeScale(90000).ok());
      WriteExport(*w, f, true, c.interleave, c.maxPayload);
    }
    auto r = mp4::Reader::Open(path);
    ASSERT_TRUE(r.ok()) << r.error().what;
    ASSERT_EQ(r->TrackCount(), 2u);
    EXPECT_EQ(r->Track(1).type, FourCC("hint"));
    ExpectHintPacketsCarryTheTrack(*r, r->Track(1).id, r->Track(0).id, c.maxPayload);
    auto view = mp4test::Mp4boxParse(path);
    if (view.available) {
      EXPECT_TRUE(view.problems.empty()) << view.problems.front();
      EXPECT_TRUE(view.HasBox("moov/trak/tref/hint"));
      EXPECT_TRUE(view.HasBox("moov/trak/udta/hnti/sdp "));
      EXPECT_TRUE(view.HasBox("moov/trak/udta/hinf/payt"));
    }
    EXPECT_EQ(mp4test::ProbeWarnings(path), "");
  }
}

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
  ASSERT_GE(impl.topLevel.size(), 3u);
  EXPECT_EQ(impl.topLevel[0].type, FourCC("ftyp"));
  EXPECT_EQ(impl.topLevel[1].type, FourCC("moov"));
  EXPECT_EQ(impl.topLevel[2].type, FourCC("mdat"));
  EXPECT_EQ(impl.topLevel.size(), 3u) << "free space left behind";
  EXPECT_EQ(AllSamples(*r, r->Track(0).id), before);
  EXPECT_EQ(r->GetTag(mp4::Tag::Title), "hinted");
  EXPECT_EQ(MovieSdp(path), again);
  ExpectHintPacketsCarryTheTrack(*r, r->Track(1).id, r->Track(0).id, 1500);
  // Samples of the two tracks alternate in half-second chunks.
  const auto& audioChunks = impl.tables[0].chunks();
  const auto& hintChunks = impl.tables[1].chunks();
  ASSERT_GE(audioChunks.size(), 4u);
  ASSERT_GE(hintChunks.size(), 2u);
  EXPECT_LT(hintChunks[0].offset, audioChunks[2].offset);
  for (const auto& c : audioChunks) EXPECT_LE(r->SampleAt(r->Track(0).id, c.firstSample + c.sampleCount)->startTime -
                                                  r->SampleAt(r->Track(0).id, c.firstSample + 1)->startTime,
                                              44100u / 2);

  EXPECT_EQ(mp4test::ProbeWarnings(path), "");
  mp4test::FaadDecode(path, dir.Path("song.wav"));
  auto view = mp4test::Mp4boxParse(path);
  MP4BOX_OR_SKIP(view);
  EXPECT_TRUE(view.problems.empty()) << view.problems.front();
  EXPECT_TRUE(view.HasBox("moov/udta/hnti/rtp "));
  EXPECT_TRUE(view.HasBox("moov/iods"));
}

TEST(ExportSteps, AudioAddedToVideoSurvivesEveryStep) {
  TempDir dir;
  Frames f = AacFrames(dir, 1.0);
  std::string path = dir.Path("clip.mp4");
  mp4test::MakeVideoFile(path, 1.0, false);
  const std::string video = mp4test::VideoFrameMd5(path);
  {
    auto w = mp4::Writer::Modify(path);
    ASSERT_TRUE(w.ok());
    WriteExport(*w, f, true, true, 1500);
  }
  ASSERT_TRUE(mp4::MakeIsmaCompliant(path, true).ok());
  ASSERT_TRUE(mp4::Optimize(path).ok());
  EXPECT_EQ(mp4test::VideoFrameMd5(path), video);
  auto r = mp4::Reader::Open(path);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->TrackCount(), 3u);
  EXPECT_EQ(r->Track(0).type, FourCC("vide"));
  EXPECT_EQ(r->Track(1).type, FourCC("soun"));
  EXPECT_EQ(r->Track(2).type, FourCC("hint"));
  EXPECT_EQ(AllSamples(*r, r->Track(1).id).size(), f.samples.size());
  EXPECT_EQ(mp4test::ProbeWarnings(path), "");
  auto view = mp4test::Mp4boxParse(path);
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
    auto w = mp4::Writer::Modify(two);
    ASSERT_TRUE(w.ok());
    WriteExport(*w, f, false, false, 1500);
  }
  auto bytes = mp4test::ReadFileBytes(two);
  auto isma = mp4::MakeIsmaCompliant(two, true);
  ASSERT_FALSE(isma.ok());
  EXPECT_EQ(mp4test::ReadFileBytes(two), bytes);

  // A damaged track: optimising would lose it, so the file stays as it is.
  std::string damaged = dir.Path("damaged.mp4");
  {
    auto w = mp4::Writer::Create(damaged);
    ASSERT_TRUE(w.ok());
    WriteExport(*w, f, false, false, 1500);
  }
  auto data = mp4test::ReadFileBytes(damaged);
  const std::string stsz = "stsz";
  auto at = std::search(data.begin(), data.end(), stsz.begin(), stsz.end());
  ASSERT_NE(at, data.end());
  at[8 + 4] = 0xFF;  // sample count far past the entries
  mp4test::WriteFileBytes(damaged, data);
  ASSERT_FALSE(mp4::Optimize(damaged).ok());
  EXPECT_EQ(mp4test::ReadFileBytes(damaged), data);
  for (const auto& e : std::filesystem::directory_iterator(dir.Path("")))
    EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();

  // A fragmented file keeps its samples in fragments the movie does not list.
  std::string fragmented = dir.Path("fragmented.mp4");
  mp4test::MakeAacFile(fragmented, 0.5, 44100, 2, "-movflags frag_keyframe+empty_moov -frag_duration 100000");
  const auto fragments = mp4test::ReadFileBytes(fragmented);
  EXPECT_FALSE(mp4::Optimize(fragmented).ok());
  EXPECT_FALSE(mp4::Writer::Modify(fragmented).ok());
  EXPECT_FALSE(mp4::MakeIsmaCompliant(fragmented, true).ok());
  EXPECT_EQ(mp4test::ReadFileBytes(fragmented), fragments);

  EXPECT_FALSE(mp4::Optimize(dir.Path("missing.mp4")).ok());
  auto w = mp4::Writer::Create(dir.Path("x.mp4"));
  ASSERT_TRUE(w.ok());
  auto id = w->AddAudioTrack(44100);
  EXPECT_FALSE(mp4::AddIsmaAacHintTrack(*w, *id, true, 1500).ok()) << "no configuration yet";
  EXPECT_FALSE(mp4::AddIsmaAacHintTrack(*w, *id + 5, true, 1500).ok()) << "unknown track";
}

}  // namespace
