// Fit-to-size on 60 s of the quality bench's recorded music, whose rate the encoder follows
// less evenly than the music-like signal's.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/recorded_music.h"
#include "tests/export/fit_export.h"

using namespace export_test;

namespace {

constexpr double kSeconds = 60;

std::vector<int16_t> Music(uint32_t rate, size_t frames) {
  auto tracks = quarn::recorded::RecordedMusic(kSeconds, static_cast<int32_t>(rate));
  if (tracks.empty()) return {};
  std::vector<int16_t> pcm = std::move(tracks.front().second.samples);
  pcm.resize(frames * 2);
  return pcm;
}

TEST(FitToSize, RecordedMusicFitsItsSize) {
  if (Music(44100, 1).empty()) {
    // CI installs the music with the other dependencies; elsewhere it may be missing.
    if (std::getenv("CI")) FAIL() << "no recorded music (drascula-music, ffmpeg)";
    GTEST_SKIP() << "no recorded music (drascula-music and ffmpeg are needed)";
  }
  mp4_test::TempDir dir;
  for (double mb : {0.5, 1.5}) {
    for (bool hint : {false, true}) {
      const FitCase c{"60 s recorded music, " + MegabytesText(mb) + " MB" + (hint ? ", hint track" : ""), mb,
                      hint};
      ExpectFits(ExportFitted(Music, kSeconds, 44100, 2, c, dir / "fit.mp4"), c.what);
    }
  }
}

}  // namespace
