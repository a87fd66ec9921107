// The variable-bit-rate levels on the quality bench's recorded music: every level's average
// lies inside the range its preset promises, and above the level below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/encoder_drive.h"
#include "tests/common/recorded_music.h"

namespace quarn::aacenc_test {
namespace {

// The bench's recorded music: 30 s of three tracks at each of a level's rates. Over 27 tracks
// the variable levels' averages spread with a standard deviation of 7 to 11 kbit/s per track
// (LC) and 7 (HE); the average of these three lies within 5 kbit/s of the 27 tracks' and
// inside every promised range, with the afterburner on and off.
// One case per profile, quality (9 turns the afterburner on, 6 leaves it off) and half of the
// levels, so that they run side by side; each decodes the music at the rates its levels use,
// and the upper half measures the level below it again.
struct Levels {
  const char* name;
  bool he;
  int32_t quality;
  int first, last;
};
const Levels kLevels[] = {{"LcHighLow", false, 9, 0, 3}, {"LcHighHigh", false, 9, 4, 7},
                          {"LcFastLow", false, 6, 0, 3}, {"LcFastHigh", false, 6, 4, 7},
                          {"HeHighLow", true, 9, 0, 3},  {"HeHighHigh", true, 9, 4, 7},
                          {"HeFastLow", true, 6, 0, 3},  {"HeFastHigh", true, 6, 4, 7}};
void PrintTo(const Levels& l, std::ostream* os) { *os << l.name; }

class MusicLevels : public ::testing::TestWithParam<Levels> {};

TEST_P(MusicLevels, KeepTheirPromises) {
  const bool he = GetParam().he;
  const int32_t quality = GetParam().quality;
  const int from = std::max(GetParam().first - 1, 0);
  // The tracks at each rate the levels use.
  std::map<int32_t, std::vector<signals::Pcm>> music;
  for (int level = from; level <= GetParam().last; ++level) {
    for (int32_t rate : encoder_drive::VbrRates(he, level)) {
      if (music.count(rate)) continue;
      std::vector<signals::Pcm>& tracks = music[rate];
      for (auto& [name, pcm] : recorded::RecordedMusic(30, rate)) tracks.push_back(std::move(pcm));
    }
  }
  for (const auto& [rate, tracks] : music) {
    if (tracks.size() == 3) continue;
    // CI installs the music with the other dependencies; elsewhere it may be missing.
    if (std::getenv("CI")) FAIL() << "no recorded music at " << rate << " Hz (drascula-music, ffmpeg)";
    GTEST_SKIP() << "no recorded music (drascula-music and ffmpeg are needed)";
  }
  const auto& promises = he ? encoder_drive::kHePromises : encoder_drive::kLcPromises;
  double below = 0;
  for (int level = from; level <= GetParam().last; ++level) {
    const double kbps = encoder_drive::VbrAverageRate(
        he, level, quality,
        [&music](int32_t rate) -> const std::vector<signals::Pcm>& { return music.at(rate); });
    if (level < GetParam().first) {  // the level below the first, measured to compare with
      below = kbps;
      continue;
    }
    const std::string what = std::string(he ? "HE" : "LC") + " level " + std::to_string(level) + " (" +
                             promises[level].name + "), quality " + std::to_string(quality);
    // A level no preset names lies between its neighbours.
    const double low = promises[level].high > 0 ? promises[level].low : below;
    const double high = promises[level].high > 0 ? promises[level].high : 1e9;
    std::printf("%-44s %7.2f kbit/s\n", what.c_str(), kbps);
    EXPECT_GE(kbps, low) << what;
    EXPECT_LE(kbps, high) << what;
    EXPECT_GT(kbps, below) << what;
    below = kbps;
  }
}

INSTANTIATE_TEST_SUITE_P(AacEncMusic, MusicLevels, ::testing::ValuesIn(kLevels),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarn::aacenc_test
