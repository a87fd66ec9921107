// Exports through the plug-in and reads back: HE files are HE-AAC at the output rate to
// ffprobe, decode through the plug-in's reader at the output rate and through faad, and the
// reader gives the source back in place (cross-correlation) and at its length.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/common/plugin_export.h"
#include "tests/export/export_support.h"

using namespace export_test;

namespace {

constexpr int32_t kLc = kProfileLc, kHe = kProfileHe;

struct Case {
  int32_t profile;
  uint32_t rate, channels;
  int32_t bitRate;
  int maxLag;  // frames the decoded signal may come late
};

/// The music-like mix, its left channel alone for mono.
std::vector<int16_t> Source(uint32_t rate, uint32_t channels, double seconds) {
  const quarn::signals::Pcm mix = quarn::signals::MusicLike(static_cast<int32_t>(rate), seconds);
  if (channels == 2) return mix.samples;
  std::vector<int16_t> mono(mix.frames());
  for (size_t n = 0; n < mono.size(); ++n) mono[n] = mix.samples[2 * n];
  return mono;
}

/// The lag in frames (-maxLag to maxLag) at which channel 0 of `decoded` correlates best with
/// the source, over the middle of the signal.
int CorrelationLag(const std::vector<int16_t>& source, uint32_t sourceChannels,
                   const std::vector<int16_t>& decoded, uint32_t decodedChannels, int maxLag) {
  const long frames =
      static_cast<long>(std::min(source.size() / sourceChannels, decoded.size() / decodedChannels));
  const long from = frames / 4, to = frames - frames / 4;
  int best = 0;
  double bestScore = -1e300;
  for (int lag = -maxLag; lag <= maxLag; ++lag) {
    double s = 0;
    for (long n = from; n < to; ++n)
      s += static_cast<double>(source[n * sourceChannels]) * decoded[(n + lag) * decodedChannels];
    if (s > bestScore) bestScore = s, best = lag;
  }
  return best;
}

/// The sampling rate in the header of a WAV file faad wrote.
uint32_t WavRate(const std::string& path) {
  const std::vector<uint8_t> wav = ReadFile(path);
  if (wav.size() < 28) return 0;
  return wav[24] | wav[25] << 8 | wav[26] << 16 | static_cast<uint32_t>(wav[27]) << 24;
}

TEST(AacEncRoundTrip, ExportsComeBackInPlaceThroughEveryDecoder) {
  mp4_test::TempDir dir;
  std::vector<Case> cases = {{kLc, 44100, 2, 128, 0}, {kLc, 48000, 1, 64, 0}};
  for (uint32_t rate : {24000u, 32000u, 44100u, 48000u})
    for (uint32_t channels : {1u, 2u}) cases.push_back({kHe, rate, channels, channels == 1 ? 32 : 48, 64});
  for (const Case& c : cases) {
    const std::string name = (c.profile == kHe ? "HE " : "LC ") + std::to_string(c.rate) + " Hz, " +
                             std::to_string(c.channels) + " ch, " + std::to_string(c.bitRate) + " kbit/s";
    SCOPED_TRACE(name);
    const std::vector<int16_t> source = Source(c.rate, c.channels, 3.0);
    const size_t frames = source.size() / c.channels;
    const std::string path = dir / "round.mp4";
    quarn::plugin_export::ExportSettings x;
    x.profile = c.profile;
    x.kbps = c.bitRate;
    ASSERT_TRUE(quarn::plugin_export::ExportThroughPlugin(TheSession(), source, c.rate, c.channels, x, path));

    const CommandResult probe =
        RunCommand("ffprobe -v error -show_entries stream=profile,sample_rate -of flat " + Quote(path));
    EXPECT_NE(probe.output.find(c.profile == kHe ? "profile=\"HE-AAC\"" : "profile=\"LC\""),
              std::string::npos)
        << probe.output;
    EXPECT_NE(probe.output.find("sample_rate=\"" + std::to_string(c.rate) + "\""), std::string::npos)
        << probe.output;

    const quarn::plugin_export::ReadBack back = quarn::plugin_export::ReadThroughPlugin(TheSession(), path);
    EXPECT_EQ(back.format.sampleRate, c.rate);
    // The reader's decoder gives mono as two equal channels.
    const uint32_t decodedChannels = c.channels == 1 ? 2 : c.channels;
    ASSERT_EQ(back.format.channels, decodedChannels);
    EXPECT_EQ(back.lengthFrames, frames);
    EXPECT_EQ(back.pcm.size() / decodedChannels, frames) << "the decoded length is the source's";
    const int lag = CorrelationLag(source, c.channels, back.pcm, decodedChannels, 512);
    std::printf("%-32s decoded %+d frames late\n", name.c_str(), lag);
    EXPECT_GE(lag, 0);
    EXPECT_LE(lag, c.maxLag);

    const std::string wav = dir / "faad.wav";
    const std::vector<int16_t> faad = DecodeWithFaad(path, wav);
    EXPECT_EQ(WavRate(wav), c.rate) << "faad decodes at the output rate";
    EXPECT_GE(faad.size(), source.size() * 9 / 10) << "faad decoded the file";
  }
}

}  // namespace
