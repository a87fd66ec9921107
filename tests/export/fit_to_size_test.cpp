// Fit-to-size through the binary boundary: for sources from 10 s to 10 min of the music-like
// signal and a range of sizes, with and without a hint track, the file is at most the size
// and at least 97% of it. (Two hours are checked on the container alone, fit_container_test.)
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/export/fit_export.h"

using namespace export_test;

namespace {

std::vector<int16_t> Stereo(uint32_t rate, size_t frames) { return Signal(rate, 2, frames); }
std::vector<int16_t> Mono(uint32_t rate, size_t frames) { return Signal(rate, 1, frames); }

// One source length, size and profile, with and without a hint track: a case each, so that
// the long ones run beside the others.
struct Sized {
  double seconds;
  double megabytes;
  bool he;  // 60 s mono, which the dialog grants HE at up to 48 kbit/s
};

// Sizes inside the dialog's 2 to 56 KB per second.
constexpr Sized kSizes[] = {
    {10, 0.1, false}, {10, 0.5, false}, {60, 0.3, false}, {60, 0.5, false},
    {60, 1, false},   {60, 2, false},   {600, 20, false}, {60, 0.2, true},
};

class FilesFit : public ::testing::TestWithParam<std::tuple<Sized, bool>> {};

TEST_P(FilesFit, TheirSize) {
  mp4_test::TempDir dir;
  const auto [s, hint] = GetParam();
  const FitCase c{std::to_string(static_cast<int>(s.seconds)) + (s.he ? " s mono HE, " : " s stereo, ") +
                      MegabytesText(s.megabytes) + " MB" + (hint ? ", hint track" : ""),
                  s.megabytes, hint, s.he};
  ExpectFits(ExportFitted(s.he ? Mono : Stereo, s.seconds, 44100, s.he ? 1 : 2, c, dir / "fit.mp4"), c.what);
}

// Named like "Stereo60s_1MB_Hint" (a point in a size becomes "p").
std::string CaseName(const ::testing::TestParamInfo<FilesFit::ParamType>& info) {
  const auto [s, hint] = info.param;
  std::string mb = MegabytesText(s.megabytes);
  std::replace(mb.begin(), mb.end(), '.', 'p');
  return (s.he ? "MonoHe" : "Stereo") + std::to_string(static_cast<int>(s.seconds)) + "s_" + mb + "MB" +
         (hint ? "_Hint" : "");
}

INSTANTIATE_TEST_SUITE_P(FitToSize, FilesFit,
                         ::testing::Combine(::testing::ValuesIn(kSizes), ::testing::Bool()), CaseName);

}  // namespace
