// The source probe and the two track finders, on files the oracles made.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "import/source_probe.h"
#include "import/timeline.h"
#include "tests/import/fixtures.h"

using namespace quarn;
using namespace import_test;

namespace {

bool SameFormat(const PcmFormat& a, const PcmFormat& b) {
  return a.sampleRate == b.sampleRate && a.bitsPerSample == b.bitsPerSample && a.channels == b.channels;
}

TEST(Probe, LearnsFormatLengthBitRateAndCount) {
  SourceInfo info;
  ASSERT_TRUE(ProbeSource(Fixture("lc44.m4a"), info));
  EXPECT_TRUE(SameFormat(info.format, {44100, 16, 2}));
  EXPECT_EQ(info.totalPcmBytes, 1764000u);
  EXPECT_EQ(info.sampleCount, 432u);  // 442024 / 1024, rounded up
  EXPECT_EQ(info.averageBitRate, 128000u);
}

// What a refused file leaves in the result.
TEST(Probe, ARefusalWritesOnlyWhatTheStepsBeforeItWrote) {
  // The value a fresh SourceInfo holds in its format, since the cases below hand one over without
  // setting it. Finding it afterwards means the probe stopped before writing any format field.
  const PcmFormat untouched{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  struct Case {
    std::string path;
    PcmFormat format;
  };
  // The expected format shows how far the probe came. Without a usable sound track it stays as it
  // was; a rate index of 13 still leaves 16 bits and 2 channels beside the rate of 0.
  for (const Case& c : {Case{ScratchPath("missing.m4a"), untouched}, Case{Fixture("text.txt"), untouched},
                        Case{Fixture("video_only.mp4"), untouched},
                        Case{Fixture("two_sound_tracks.mp4"), {0, 0, 0}},  // first has no configuration
                        Case{Fixture("rate_index13.m4a"), {0, 16, 2}},
                        Case{Fixture("channel_config0.m4a"), {44100, 16, 0}}}) {
    SCOPED_TRACE(c.path);
    SourceInfo info;
    // Set beforehand so that a title left alone can be told from one cleared to empty.
    info.title = "kept";
    EXPECT_FALSE(ProbeSource(c.path, info));
    EXPECT_TRUE(SameFormat(info.format, c.format));
    EXPECT_EQ(info.totalPcmBytes, 0u);
    EXPECT_EQ(info.sampleCount, 0u);
    EXPECT_EQ(info.title, "kept");
  }
}

// A successful probe does not promise decoding: for this same file FindDecodableAudioTrack gives
// -1 in the next test.
TEST(Probe, PassesAConfigurationTheDecoderCannotUse) {
  SourceInfo info;
  ASSERT_TRUE(ProbeSource(Fixture("ssr_config.m4a"), info));
  EXPECT_TRUE(SameFormat(info.format, {44100, 16, 2}));
  EXPECT_GT(info.totalPcmBytes, 0u);
}

TEST(Probe, TheTwoFindersWalkTheSoundTracksByIndex) {
  struct Case {
    const char* fixture;
    // Track ids as stored in the file, not positions, with -1 for no such track. Swapping the ids
    // of the two sound tracks therefore swaps the expected numbers.
    int32_t first, decodable;
  };
  for (const Case& c : {Case{"lc44.m4a", 1, 1}, Case{"video_first.mp4", 2, 2}, Case{"video_only.mp4", -1, -1},
                        Case{"two_sound_tracks.mp4", 1, 2},              // they disagree
                        Case{"two_sound_tracks_ids_swapped.mp4", 2, 1},  // file order, not id order
                        Case{"ssr_config.m4a", 1, -1}}) {
    SCOPED_TRACE(c.fixture);
    auto file = mp4::Reader::Open(Fixture(c.fixture));
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(FindFirstAudioTrack(*file), c.first);
    EXPECT_EQ(FindDecodableAudioTrack(*file), c.decodable);
  }
}

// The presentation: the first stretch of media an edit list gives (its length exact in the
// movie's scale, within one tick of the media's end that end), leading empty edits as silence;
// without a usable edit list the encoder-delay tag (at the core rate); else behind the first
// unit, with the media's length.
TEST(Probe, TheTimelineComesFromTheEditListThenTheDelayTagThenTheMedia) {
  const mp4::EditEntry empty{500, -1, 1};
  struct Case {
    const char* what;
    std::vector<mp4::EditEntry> edits;
    std::optional<std::string> tag;
    uint32_t rate;  // delivered; the media and the tag count at 44100
    Timeline expected;
  };
  const std::string tag = " 00000000 00000840 000001C0 000000000006B668 00000000";  // 2112, 448, 439912
  for (const Case& c : {
           Case{"priming behind", {{10000, 1024, 1}}, tag, 44100, {0, 1024, 441000}},
           Case{"ms rounding at the end", {{9976, 1024, 1}}, std::nullopt, 44100, {0, 1024, 439942}},
           Case{"within a tick of the end", {{10022, 1024, 1}}, std::nullopt, 44100, {0, 1024, 441000}},
           Case{"past the end", {{99999, 0, 1}}, std::nullopt, 44100, {0, 0, 442024}},
           Case{"whole media", {{0, 0, 1}}, std::nullopt, 44100, {0, 0, 442024}},
           Case{
               "leading empty edit", {empty, {10000, 0, 1}}, std::nullopt, 44100, {22050, 0, 22050 + 441000}},
           Case{"later edits not played",
                {{1000, 2048, 1}, {1000, 100000, 1}},
                std::nullopt,
                44100,
                {0, 2048, 44100}},
           Case{"doubled rate", {{10000, 1024, 1}}, std::nullopt, 88200, {0, 2048, 882000}},
           Case{"start outside the media: the tag", {{10000, 442024, 1}}, tag, 44100, {0, 2112, 439912}},
           Case{"rate 0: the tag", {{10000, 0, 0}}, tag, 44100, {0, 2112, 439912}},
           Case{"only empty edits: the tag", {empty}, tag, 44100, {0, 2112, 439912}},
           Case{"lead longer than the movie",
                {{200000, -1, 1}, {10000, 0, 1}},
                std::nullopt,
                44100,
                {0, 1024, 442024}},
           Case{"tag at the core rate", {}, tag, 88200, {0, 4224, 879824}},
           Case{"tag past the media",
                {},
                " 00000000 00000840 000001C0 000000000006BFFF",
                44100,
                {0, 1024, 442024}},
           Case{"tag that does not parse",
                {},
                " 00000000 0000084G 000001C0 000000000006BAC0",
                44100,
                {0, 1024, 442024}},
           Case{"nothing: behind the first unit", {}, std::nullopt, 44100, {0, 1024, 442024}},
       }) {
    SCOPED_TRACE(c.what);
    TimelineSource source;
    source.edits = c.edits;
    source.movieTimeScale = 1000;
    source.movieDuration = 10500;
    source.timeScale = 44100;
    source.mediaDuration = 442024;
    source.firstUnitDuration = 1024;
    source.encoderDelay = c.tag;
    source.rate = c.rate;
    source.delayRate = 44100;
    const Timeline t = TimelineOf(source);
    EXPECT_EQ(t.lead, c.expected.lead);
    EXPECT_EQ(t.start, c.expected.start);
    EXPECT_EQ(t.length, c.expected.length);
  }
}

// Time units at another rate, rounded down and exact for units of any size.
TEST(Probe, UnitsConvertToFramesRoundedDown) {
  struct Case {
    uint64_t units;
    uint32_t timeScale, rate;
    uint64_t frames;
  };
  const uint64_t big = (static_cast<uint64_t>(1) << 62) + 12345;  // units × rate would overflow 64 bits
  // Cases with a fraction show the rounding: 1919 × 48000 / 90000 is 1023.47 and gives 1023. As
  // big is odd, big / 2 drops a half, and doubling it gives big - 1.
  for (const Case& c :
       {Case{441000, 44100, 44100, 441000}, Case{45124, 22050, 44100, 90248}, Case{1021, 1000, 48000, 49008},
        Case{1919, 90000, 48000, 1023}, Case{big, 44100, 44100, big},
        Case{big, 90000, 48000, 2459565876494613466u},  // (2^62 + 12345) × 8 / 15
        Case{big / 2, 22050, 44100, big - 1}}) {
    SCOPED_TRACE(std::to_string(c.units) + " in " + std::to_string(c.timeScale) + " at " +
                 std::to_string(c.rate));
    EXPECT_EQ(UnitsToFrames(c.units, c.timeScale, c.rate), c.frames);
    // Back again: at most one unit lost to the rounding.
    const uint64_t back = FramesToUnits(c.frames, c.timeScale, c.rate);
    EXPECT_LE(back, c.units);
    // Adding to the result avoids unsigned wrap at 0 units. The bound fits the cases listed, not
    // every input: 13 units at 90000 make 6 frames at 48000, worth only 11.25 units.
    EXPECT_GE(back + 1, c.units);
  }
}

}  // namespace
