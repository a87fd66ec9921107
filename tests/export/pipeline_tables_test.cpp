// The small tables and rules of the export pipeline: channel order, encoder quality, the ADTS
// name, the tool text and the hinter each kind of track gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/codec_tool_text.h"
#include "export/encoder_quality.h"
#include "export/mp4_output.h"
#include "export/six_channel_order.h"
#include "tests/common/oracle_tools.h"

namespace quarn {
namespace {

TEST(ReorderSixChannels, MovesTheHostOrderToTheAacOrder) {
  // Two groups in the host's order FL FR C LFE BL BR, tagged by channel.
  std::vector<int16_t> s = {10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25};
  ReorderSixChannels(s.data(), s.size());
  // AAC order: C FL FR BL BR LFE.
  EXPECT_EQ(s, (std::vector<int16_t>{12, 10, 11, 14, 15, 13, 22, 20, 21, 24, 25, 23}));
}

TEST(ReorderSixChannels, LeavesATrailingPartialGroupAlone) {
  std::vector<int16_t> s = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  ReorderSixChannels(s.data(), s.size());
  EXPECT_EQ(s, (std::vector<int16_t>{2, 0, 1, 4, 5, 3, 6, 7, 8}));
}

TEST(EncoderQuality, RowsAndTheNearestRowOutsideTheTable) {
  struct Case {
    int32_t codecQuality, libraryQuality, aux;
  };
  const Case cases[] = {
      {0, 6, 1},
      {1, 9, 1},
      {2, 9, 1},
      {3, 8, 24000},
      {4, 10, 24000},
      {5, 12, 32000},
      {6, 14, 32000},
      {7, 16, 44100},
      {8, 20, 44100},
      {9, 24, 44100},
      {10, 28, 44100},
      {11, 32, 44100},
      {12, 40, 44100},
      {13, 48, 44100},
      {-5, 6, 1},
      {14, 48, 44100},
      {1 << 30, 48, 44100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncoderQualityFor(c.codecQuality).libraryQuality, c.libraryQuality) << c.codecQuality;
    EXPECT_EQ(EncoderQualityFor(c.codecQuality).codecQualityAux, c.aux) << c.codecQuality;
  }
}

TEST(AdtsFileName, ReplacesFromTheLastDotOfThePath) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"/music/song.mp4", "/music/song.aac"}, {"/music/song.tar.mp4", "/music/song.tar.aac"},
      {"/music.d/song", "/music.aac"},  // the folder's dot: the name is cut there
      {"/music/song", "/music/song.aac"},     {"song.", "song.aac"},
  };
  for (const Case& c : cases) EXPECT_EQ(AdtsFileName(c.path), c.expected) << c.path;
}

TEST(AddHintTrack, EachTrackGetsTheHinterThatSuitsIt) {
  mp4_test::TempDir dir;
  struct Case {
    const char* name;
    const char* ffmpegOutput;  // codec options of a one-track file made by ffmpeg
    const char* payloadName;
    size_t hintTracks;
  };
  const Case cases[] = {
      {"AAC", "-f lavfi -i sine=duration=1 -c:a aac", "", 1},
      {"MPEG audio", "-f lavfi -i sine=duration=1 -c:a mp2", "", 1},
      // No robust MPEG audio payload here: the track stays unhinted.
      {"MPEG audio, robust payload", "-f lavfi -i sine=duration=1 -c:a mp2", "mpa-robust", 0},
      {"MPEG-4 visual", "-f lavfi -i testsrc=size=64x48:rate=5:duration=1 -c:v mpeg4", "", 1},
      {"Motion JPEG", "-f lavfi -i testsrc=size=64x48:rate=5:duration=1 -c:v mjpeg", "", 0},
  };
  for (const Case& c : cases) {
    const std::string path = dir / "track.mp4";
    const std::string command =
        std::string("ffmpeg -v error -nostdin -y ") + c.ffmpegOutput + " '" + path + "'";
    ASSERT_EQ(mp4_test::Run(command).status, 0) << command;
    {
      auto writer = mp4::Writer::Modify(path);
      ASSERT_TRUE(writer.ok()) << c.name;
      AddHintTrack(*writer, writer->FindTrackIdByIndex(0), c.payloadName, true, 1500);
      AddHintTrack(*writer, 99, "", true, 1500);  // no such track: nothing
      ASSERT_TRUE(writer->Close().ok()) << c.name;
    }
    auto reader = mp4::Reader::Open(path);
    ASSERT_TRUE(reader.ok()) << c.name;
    EXPECT_EQ(reader->TrackCount(mp4::FourCC("hint")), c.hintTracks) << c.name;
  }
}

TEST(CodecToolText, VersionPartsMostSignificantFirst) {
  EXPECT_EQ(FormatCodecToolText(FileVersionParts{1, 0, 0, 1}), "Quarn AAC Codec 1.0.0.1");
  EXPECT_EQ(FormatCodecToolText(FileVersionParts{65535, 2, 300, 4}), "Quarn AAC Codec 65535.2.300.4");
  EXPECT_EQ(FormatCodecToolText(std::nullopt), "Quarn AAC Codec");
}

}  // namespace
}  // namespace quarn
