// AudioSpecificConfig builders and ADTS framing, checked against the standard's bytes, ffmpeg's
// own ADTS muxer and two decoders.
#include <gtest/gtest.h>

#include "mp4/mp4.h"
#include "platform/last_error.h"
#include "tests/common/oracle_tools.h"

namespace {

using mp4_test::TempDir;

TEST(AudioConfig, BuildersGiveTheStandardBytes) {
  struct Case {
    bool he;
    uint32_t rate;  // output rate; HE takes half of it as the core rate
    uint8_t channels;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {false, 44100, 2, {0x12, 0x10}},
      {false, 48000, 2, {0x11, 0x90}},
      {false, 48000, 1, {0x11, 0x88}},
      {true, 44100, 2, {0x13, 0x90, 0x56, 0xE5, 0xA0}},
      {true, 48000, 2, {0x13, 0x10, 0x56, 0xE5, 0x98}},
      // At 24 kHz and below: the sync extension saying "no SBR", as ffmpeg writes it.
      {false, 24000, 2, {0x13, 0x10, 0x56, 0xE5, 0x00}},
      {false, 22050, 1, {0x13, 0x88, 0x56, 0xE5, 0x00}},
      {false, 8000, 2, {0x15, 0x90, 0x56, 0xE5, 0x00}},
      // Not in the table: index 15, then the rate in 24 bits (and the extension).
      {false, 12345, 2, {0x17, 0x80, 0x18, 0x1C, 0x90, 0x56, 0xE5, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + (c.he ? " HE" : " LC"));
    auto bytes = c.he ? mp4::AacConfigHeSbr(c.rate / 2, c.channels) : mp4::AacConfigLc(c.rate, c.channels);
    EXPECT_EQ(bytes, c.bytes);
    auto parsed = mp4::ParseAudioConfig(bytes);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->objectType, 2);
    EXPECT_EQ(parsed->channelConfiguration, c.channels);
    EXPECT_EQ(parsed->sbr, c.he);
    if (c.he) {
      EXPECT_EQ(parsed->sampleRate, c.rate / 2);
      EXPECT_EQ(parsed->extensionSampleRate, c.rate);
    }
  }
  EXPECT_EQ(mp4::SamplingFrequencyIndex(96000), 0);
  EXPECT_EQ(mp4::SamplingFrequencyIndex(7350), 12);
  EXPECT_EQ(mp4::SamplingFrequencyFromIndex(mp4::SamplingFrequencyIndex(22050)), 22050u);
  EXPECT_EQ(mp4::SamplingFrequencyFromIndex(13), 0u);
  // Explicit SBR signalling (object type 5): core LC at 22050, SBR at 44100.
  const uint8_t explicitSbr[] = {0x2B, 0x92, 0x08, 0x00};
  auto e = mp4::ParseAudioConfig(explicitSbr);
  ASSERT_TRUE(e.ok());
  EXPECT_TRUE(e->sbr);
  EXPECT_EQ(e->objectType, 2);
  EXPECT_EQ(e->sampleRate, 22050u);
  EXPECT_EQ(e->extensionSampleRate, 44100u);
  EXPECT_FALSE(mp4::ParseAudioConfig(std::vector<uint8_t>{0x12}).ok());
}

TEST(Adts, FramesMatchFfmpegAndDecode) {
  TempDir dir;
  std::string src = dir.Path("src.m4a");
  mp4_test::MakeAacFile(src, 1.0, 44100, 2);
  // ffmpeg's ADTS muxer writes the MPEG-4 identifier, otherwise the same header.
  std::string reference = dir.Path("ref.aac");
  mp4_test::MustRun("ffmpeg -nostdin -v error -y -i " + mp4_test::Quote(src) + " -c:a copy -f adts " +
                    mp4_test::Quote(reference));
  auto r = mp4::Reader::Open(src);
  ASSERT_TRUE(r.ok());
  const auto& t = r->Track(0);
  std::vector<uint8_t> ours;
  for (uint32_t id = 1; id <= t.sampleCount; ++id) {
    auto frame = mp4::MakeAdtsFrameFromSample(*r, t.id, id, mp4::AdtsVersion::Mpeg4);
    ASSERT_TRUE(frame.ok()) << frame.error().what;
    ours.insert(ours.end(), frame->begin(), frame->end());
  }
  EXPECT_EQ(ours, mp4_test::ReadFileBytes(reference));

  // The extracted stream carries the MPEG-2 identifier; both decoders take it.
  std::string adts = dir.Path("out.aac");
  ASSERT_TRUE(mp4::ExtractTrackToFile(*r, t.id, adts).ok());
  auto bytes = mp4_test::ReadFileBytes(adts);
  ASSERT_EQ(bytes.size(), ours.size());
  EXPECT_EQ(bytes[1], 0xF9);
  auto probe =
      mp4_test::MustRun("ffmpeg -nostdin -v error -f aac -i " + mp4_test::Quote(adts) + " -f null -");
  EXPECT_EQ(probe, "");
  auto packets = mp4_test::ProbePackets(adts, 0);
  EXPECT_EQ(packets.size(), t.sampleCount);
  mp4_test::FaadDecode(adts, dir.Path("out.wav"));
}

TEST(Adts, ExtractCopiesOtherTracksRawAndRefusesWhatItCannotFrame) {
  TempDir dir;
  std::string video = dir.Path("v.mp4");
  mp4_test::MakeVideoFile(video, 0.5, false);
  auto r = mp4::Reader::Open(video);
  ASSERT_TRUE(r.ok());
  const auto& t = r->Track(0);
  std::string out = dir.Path("v.m4v");
  ASSERT_TRUE(mp4::ExtractTrackToFile(*r, t.id, out).ok());
  std::vector<uint8_t> expected = *t.decoderConfig;
  for (uint32_t id = 1; id <= t.sampleCount; ++id) {
    auto s = r->ReadSample(t.id, id);
    expected.insert(expected.end(), s->bytes.begin(), s->bytes.end());
  }
  EXPECT_EQ(mp4_test::ReadFileBytes(out), expected);
  EXPECT_FALSE(mp4::MakeAdtsFrameFromSample(*r, t.id, 1, mp4::AdtsVersion::Mpeg2).ok()) << "not AAC";

  platform::SetLastError(0);
  auto failed = mp4::ExtractTrackToFile(*r, t.id, dir.Path("no/such/folder.aac"));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().systemError, platform::kErrorPathNotFound);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorPathNotFound);
}

}  // namespace
