// Fit-to-size through the binary boundary: for sources from 10 s to 10 min of the music-like
// signal and a range of sizes, with and without a hint track, the file is at most the size
// and at least 97% of it. (Two hours are checked on the container alone, fit_container_test.)
#include <gtest/gtest.h>

#include "tests/export/fit_export.h"

using namespace export_test;

namespace {

std::vector<int16_t> Stereo(uint32_t rate, size_t frames) { return Signal(rate, 2, frames); }
std::vector<int16_t> Mono(uint32_t rate, size_t frames) { return Signal(rate, 1, frames); }

TEST(FitToSize, FilesFitTheirSize) {
  mp4_test::TempDir dir;
  struct Duration {
    double seconds;
    std::vector<double> megabytes;
  };
  // Sizes inside the dialog's 2 to 56 KB per second.
  const Duration durations[] = {
      {10, {0.1, 0.5}},
      {60, {0.3, 0.5, 1, 2}},
      {600, {20}},
  };
  for (const Duration& d : durations) {
    for (double mb : d.megabytes) {
      for (bool hint : {false, true}) {
        const FitCase c{std::to_string(static_cast<int>(d.seconds)) + " s stereo, " + MegabytesText(mb) +
                            " MB" + (hint ? ", hint track" : ""),
                        mb, hint};
        ExpectFits(ExportFitted(Stereo, d.seconds, 44100, 2, c, dir / "fit.mp4"), c.what);
      }
    }
  }
  // HE, which the dialog grants a mono source at up to 48 kbit/s.
  for (bool hint : {false, true}) {
    const FitCase c{std::string("60 s mono HE, 0.2 MB") + (hint ? ", hint track" : ""), 0.2, hint, true};
    ExpectFits(ExportFitted(Mono, 60, 44100, 1, c, dir / "fit.mp4"), c.what);
  }
}

}  // namespace
