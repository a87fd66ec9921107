// The reader against files made by ffmpeg and AtomicParsley, checked against ffprobe.
#include <gtest/gtest.h>

#include "mp4/mp4.h"
#include "platform/last_error.h"
#include "tests/common/oracle_tools.h"

namespace {

using mp4_test::MakeAacFile;
using mp4_test::MakeVideoFile;
using mp4_test::ProbePackets;
using mp4_test::TempDir;

// Every sample of the track has the size and duration ffprobe reports for its packets.
void ExpectSamplesMatchProbe(const mp4::Reader& r, uint32_t trackId, const std::string& path,
                             int streamIndex) {
  // Sample ids start at 1 while ffprobe's packets sit in a vector from index 0, so sample id is
  // held against packets[id - 1] throughout.
  auto packets = ProbePackets(path, streamIndex);
  const mp4::TrackInfo* t = r.TrackById(trackId);
  // An ASSERT here ends just this helper, not the test that called it. The caller goes on with its
  // next line, so nothing after the call may count on the samples having matched.
  ASSERT_NE(t, nullptr);
  // The counts have to agree before the loop, which indexes packets by sample id without any
  // further bounds check.
  ASSERT_EQ(t->sampleCount, packets.size());
  uint64_t total = 0;
  for (const auto& p : packets) total += static_cast<uint64_t>(p.duration);
  // The track's duration is compared with the sum of its packets' durations, so a wrong entry for
  // one sample shows up here as well as in the loop below.
  EXPECT_EQ(t->duration, total);
  for (uint32_t id = 1; id <= t->sampleCount; ++id) {
    auto s = r.ReadSample(trackId, id);
    ASSERT_TRUE(s.ok()) << s.error().what;
    EXPECT_EQ(s->bytes.size(), static_cast<size_t>(packets[id - 1].size)) << "sample " << id;
    EXPECT_EQ(s->duration, static_cast<uint32_t>(packets[id - 1].duration)) << "sample " << id;
  }
}

TEST(Reader, AacFilesFromFfmpegInBothLayouts) {
  TempDir dir;
  // With +faststart ffmpeg puts the `moov` box in front of the media data, without it the `moov`
  // comes last. The rows cover both places, three sample rates, and mono as well as stereo.
  struct Case {
    const char* name;
    int rate, channels;
    const char* extra;
  } cases[] = {
      {"plain.m4a", 44100, 2, ""},
      {"faststart.mp4", 48000, 1, "-movflags +faststart"},
      {"fragment-free-22k.m4a", 22050, 2, "-movflags +faststart+use_metadata_tags"},
  };
  for (const auto& c : cases) {
    // The trace adds the case's file name to a failure message, including those raised inside
    // ExpectSamplesMatchProbe, which knows nothing of the case.
    SCOPED_TRACE(c.name);
    std::string path = dir.Path(c.name);
    MakeAacFile(path, 1.0, c.rate, c.channels, c.extra);
    auto r = mp4::Reader::Open(path);
    ASSERT_TRUE(r.ok()) << r.error().what;
    ASSERT_EQ(r->TrackCount(), 1u);
    const auto& t = r->Track(0);
    EXPECT_EQ(t.type, mp4::FourCC("soun"));
    EXPECT_EQ(t.sampleEntry, mp4::FourCC("mp4a"));
    EXPECT_EQ(t.objectType, 0x40);
    // For these files the track's time scale is the sample rate itself, so durations and start
    // times count audio samples: 1024 units at 44100 are about 23 ms.
    EXPECT_EQ(t.timeScale, static_cast<uint32_t>(c.rate));
    // ffmpeg stores LC with a 0x2B7 extension that says "no SBR".
    ASSERT_TRUE(t.decoderConfig.has_value());
    // The optional is dereferenced here, which is why its presence is asserted first rather than
    // merely expected.
    auto config = mp4::ParseAudioConfig(*t.decoderConfig);
    ASSERT_TRUE(config.ok());
    // This objectType comes from the parsed audio configuration and uses another numbering than
    // the track's field of the same name: 2 here goes with 0x40 there.
    EXPECT_EQ(config->objectType, 2);
    EXPECT_EQ(config->sampleRate, static_cast<uint32_t>(c.rate));
    EXPECT_FALSE(config->sbr);
    auto stream = mp4_test::ProbeStream(path, 0);
    // ProbeStream hands back ffprobe's fields as text, so the reader's numbers are turned into
    // strings for the comparison.
    EXPECT_EQ(std::to_string(config->channelConfiguration), stream["channels"]);
    EXPECT_EQ(std::to_string(t.averageBitRate), stream["bit_rate"]);
    ExpectSamplesMatchProbe(*r, t.id, path, 0);
  }
}

TEST(Reader, VideoAndAudioTracksInIndexOrderWithTimes) {
  TempDir dir;
  std::string path = dir.Path("av.mp4");
  MakeVideoFile(path, 1.0, true);
  auto r = mp4::Reader::Open(path);
  ASSERT_TRUE(r.ok()) << r.error().what;
  // Both tracks must exist before Track(0) and Track(1) are used below.
  ASSERT_EQ(r->TrackCount(), 2u);
  EXPECT_EQ(r->TrackCount(mp4::FourCC("soun")), 1u);
  const auto& video = r->Track(0);
  EXPECT_EQ(video.type, mp4::FourCC("vide"));
  EXPECT_EQ(video.objectType, 0x20);
  EXPECT_EQ(video.width, 160);
  EXPECT_EQ(video.height, 120);
  EXPECT_TRUE(video.decoderConfig.has_value());
  EXPECT_EQ(r->FindTrackIdByIndex(1), r->Track(1).id);
  // Indexes start at 0, so with two tracks index 2 is the first one past the end. The answer is 0,
  // which therefore cannot serve as the id of a real track.
  EXPECT_EQ(r->FindTrackIdByIndex(2), 0u);
  EXPECT_EQ(r->TrackType(r->Track(1).id), mp4::FourCC("soun"));
  EXPECT_EQ(r->FirstTrackOfType(mp4::FourCC("vide")), video.id);
  // Track index and ffprobe stream index run in the same order here: 0 is the video and 1 the
  // audio.
  ExpectSamplesMatchProbe(*r, video.id, path, 0);
  ExpectSamplesMatchProbe(*r, r->Track(1).id, path, 1);

  // Sync flags and decoding times agree with ffprobe's key flags and dts.
  auto packets = ProbePackets(path, 0);
  for (uint32_t id = 1; id <= video.sampleCount; ++id) {
    auto s = r->SampleAt(video.id, id);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->isSync, packets[id - 1].key) << id;
    // A sample's startTime plus its renderingOffset is its presentation time, and this is set
    // against the packet's pts. The packets[0] terms stand on both sides and cancel out.
    EXPECT_EQ(static_cast<int64_t>(s->startTime) + s->renderingOffset - packets[0].pts + packets[0].dts,
              packets[id - 1].pts - packets[0].pts + packets[0].dts)
        << id;
  }

  // Time to sample id: the sample holding the time, 0 past the end.
  const uint32_t audio = r->Track(1).id;
  const auto& at = *r->TrackById(audio);
  // The first two samples, the middle one and the last stand in for the whole track. The middle id
  // is valid because a second of audio holds far more than two samples.
  for (uint32_t id : {1u, 2u, at.sampleCount / 2, at.sampleCount}) {
    auto start = r->SampleTime(audio, id);
    ASSERT_TRUE(start.ok());
    auto info = r->SampleAt(audio, id);
    EXPECT_EQ(r->SampleIdFromTime(audio, *start), id);
    // A sample owns the times from its start up to, but not including, start plus duration. If
    // sample 1 starts at 0 and lasts 1024, time 1023 still gives 1 and time 1024 gives 2.
    EXPECT_EQ(r->SampleIdFromTime(audio, *start + info->duration - 1), id);
  }
  // The track's duration is the first time after the last sample, so it already counts as past the
  // end.
  EXPECT_EQ(r->SampleIdFromTime(audio, at.duration), 0u);
  // Valid ids run from 1 to sampleCount, and the ids just outside both ends must give an error,
  // not a neighbouring sample.
  EXPECT_FALSE(r->ReadSample(audio, 0).ok());
  EXPECT_FALSE(r->ReadSample(audio, at.sampleCount + 1).ok());
  EXPECT_FALSE(r->SampleTime(audio + 100, 1).ok());
}

// Movie fragments as ffmpeg writes them (several `moof`s with one or two tracks' runs, or one
// after a `sidx`) hold the samples of the unfragmented file: bytes, sync flags, and the audio's
// times (without an edit list, ffmpeg lengthens the first fragmented video frame by the audio's
// priming instead). ffprobe's packet durations of fragmented audio differ: it gives the first
// none and the last a whole frame, where the runs give the last its 68.
TEST(Reader, MovieFragmentsHoldTheSamplesOfTheUnfragmentedFile) {
  TempDir dir;
  // With empty_moov the leading `moov` describes no samples, so they have to come from the
  // fragments. The -frag_duration value is in microseconds: 200000 cuts one second of audio into
  // about five pieces.
  struct Case {
    const char* name;
    bool video;
    const char* movflags;
  } cases[] = {
      {"fragments.m4a", false, "-movflags frag_keyframe+empty_moov -frag_duration 200000"},
      {"dash.m4a", false, "-movflags +dash"},
      {"av-fragments.mp4", true, "-movflags frag_keyframe+empty_moov -frag_duration 250000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The plain file is the reference for the fragmented one. The prefix keeps the two apart in
    // the same folder.
    const std::string plain = dir.Path(std::string("plain-") + c.name), fragmented = dir.Path(c.name);
    if (c.video) {
      MakeVideoFile(plain, 1.0, true);
      MakeVideoFile(fragmented, 1.0, true, c.movflags);
    } else {
      MakeAacFile(plain, 1.0, 44100, 2);
      // Duration, rate and channels match the plain call above, and the movflags are the one
      // difference. The byte comparison below relies on the encoder giving the same access units
      // both times.
      MakeAacFile(fragmented, 1.0, 44100, 2, c.movflags);
    }
    auto a = mp4::Reader::Open(plain);
    auto b = mp4::Reader::Open(fragmented);
    ASSERT_TRUE(a.ok() && b.ok());
    ASSERT_EQ(b->TrackCount(), a->TrackCount());
    for (size_t i = 0; i < a->TrackCount(); ++i) {
      const auto &ta = a->Track(i), &tb = b->Track(i);
      // This error text sits on the track and not in Open's result, so it is checked separately
      // from ok(). The sample comparison would say little if the table had not been read in full.
      EXPECT_EQ(tb.sampleTableError, "");
      ASSERT_EQ(tb.sampleCount, ta.sampleCount) << i;
      const bool sameTimes = ta.type == mp4::FourCC("soun");
      if (sameTimes) {
        EXPECT_EQ(tb.duration, ta.duration) << i;
      }
      const auto packets = ProbePackets(fragmented, static_cast<int>(i));
      ASSERT_EQ(packets.size(), tb.sampleCount);
      for (uint32_t id = 1; id <= ta.sampleCount; ++id) {
        // Each reader is asked with its own track's id. The two files are matched by track index,
        // so their ids need not be equal.
        auto sa = a->ReadSample(ta.id, id);
        auto sb = b->ReadSample(tb.id, id);
        ASSERT_TRUE(sa.ok() && sb.ok()) << id;
        EXPECT_EQ(sb->bytes, sa->bytes) << id;
        EXPECT_EQ(sb->bytes.size(), static_cast<size_t>(packets[id - 1].size)) << id;
        EXPECT_EQ(sb->isSync, sa->isSync) << id;
        // Bytes, size and sync flag have been compared for both kinds of track by now; video
        // leaves out just the time checks that follow.
        if (!sameTimes) continue;
        EXPECT_EQ(sb->startTime, sa->startTime) << id;
        EXPECT_EQ(sb->duration, sa->duration) << id;
        EXPECT_EQ(sb->renderingOffset, sa->renderingOffset) << id;
      }
    }
  }
}

TEST(Reader, TagsAsStoredAndNumericGenre) {
  TempDir dir;
  std::string path = dir.Path("tags.m4a");
  // Bytes above 0x7F go through as stored.
  MakeAacFile(path, 0.2, 44100, 2,
              "-metadata title='T\xC3\xADtulo' -metadata artist=Someone -metadata album=Record "
              "-metadata date=1999 -metadata genre=Chiptune -metadata encoder=maker");
  auto r = mp4::Reader::Open(path);
  ASSERT_TRUE(r.ok()) << r.error().what;
  auto probe = mp4_test::ProbeTags(path);
  EXPECT_EQ(r->GetTag(mp4::Tag::Title), probe["title"]);
  // The comparison with ffprobe shows that both read the same item, and this one pins the exact
  // bytes: the two UTF-8 bytes C3 AD must arrive without any code page conversion.
  EXPECT_EQ(r->GetTag(mp4::Tag::Title), "T\xC3\xADtulo");
  EXPECT_EQ(r->GetTag(mp4::Tag::Artist), probe["artist"]);
  EXPECT_EQ(r->GetTag(mp4::Tag::Album), probe["album"]);
  EXPECT_EQ(r->GetTag(mp4::Tag::Year), probe["date"]);
  EXPECT_EQ(r->GetTag(mp4::Tag::Genre), probe["genre"]);
  // Tool is the item ffprobe calls encoder, as Year is its date. Comparing with ffprobe instead of
  // a literal keeps the check valid whatever text ffmpeg stored there.
  EXPECT_EQ(r->GetTag(mp4::Tag::Tool), probe["encoder"]);

  // AtomicParsley stores a standard genre as the numeric `gnre` item.
  std::string numeric = dir.Path("numeric.m4a");
  MakeAacFile(numeric, 0.2, 44100, 2, "-metadata title=Only");
  mp4_test::MustRun("AtomicParsley " + mp4_test::Quote(numeric) + " --genre Rock --overWrite");
  auto n = mp4::Reader::Open(numeric);
  ASSERT_TRUE(n.ok()) << n.error().what;
  // ffprobe confirms first that the genre reached the file. The reader then has to turn the stored
  // number into the same name.
  EXPECT_EQ(mp4_test::ProbeTags(numeric)["genre"], "Rock");
  EXPECT_EQ(n->GetTag(mp4::Tag::Genre), "Rock");
  EXPECT_EQ(n->GetTag(mp4::Tag::Title), "Only");
  // A tag that is absent gives nullopt, which callers can tell from a tag stored with empty text.
  EXPECT_EQ(n->GetTag(mp4::Tag::Artist), std::nullopt);
}

TEST(Reader, OpenFailures) {
  TempDir dir;
  // The last error is cleared so that the code found after Open must have been set by it and is
  // not left over from earlier.
  platform::SetLastError(0);
  auto missing = mp4::Reader::Open(dir.Path("missing.mp4"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, mp4::ErrorKind::Io);
  // The system code is reported twice, in the returned error and through GetLastError, and the two
  // must agree.
  EXPECT_EQ(missing.error().systemError, platform::kErrorFileNotFound);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);

  mp4_test::WriteFileBytes(dir.Path("text.mp4"), {'h', 'e', 'l', 'l', 'o', '\n'});
  auto text = mp4::Reader::Open(dir.Path("text.mp4"));
  ASSERT_FALSE(text.ok());
  // The file opened and could be read, so the failure lies in its content: Invalid, not Io.
  EXPECT_EQ(text.error().kind, mp4::ErrorKind::Invalid);

  // A file cut inside its `moov` (moov at the end) is truncated, not corrupt.
  std::string path = dir.Path("cut.m4a");
  MakeAacFile(path, 0.2, 44100, 2);
  auto bytes = mp4_test::ReadFileBytes(path);
  // Without +faststart the `moov` is at the end of the file, so dropping the last 10 bytes cuts
  // into it and leaves the media data whole.
  bytes.resize(bytes.size() - 10);
  auto cut = mp4::Reader::OpenMemory(bytes);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().kind, mp4::ErrorKind::Truncated);

  auto folder = mp4::Reader::Open(dir.Path(""));
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().systemError, platform::kErrorAccessDenied);
}

}  // namespace
