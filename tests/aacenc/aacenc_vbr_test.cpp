// The eight variable-bit-rate levels on the reference program material, with either coder:
// the levels the presets name land in their promised ranges, and every level spends more
// than the one below.
#include <gtest/gtest.h>

#include "bench/aacenc_bench.h"

namespace quarn::aacenc_test {
namespace {

// Shorter than the benchmark's signals; both repeat their patterns within a few seconds.
constexpr double kSeconds = 8;

void CheckLevels(bool he, int32_t quality) {
  const auto& promises = he ? aacenc_bench::kHePromises : aacenc_bench::kLcPromises;
  double below = 0;
  for (int level = 0; level < 8; ++level) {
    const double kbps = aacenc_bench::VbrProgramRate(he, level, kSeconds, quality);
    SCOPED_TRACE(testing::Message() << (he ? "HE" : "LC") << " level " << level << " (" << promises[level].name
                                    << "), quality " << quality << ": " << kbps << " kbit/s");
    if (promises[level].high > 0) {
      EXPECT_GE(kbps, promises[level].low);
      EXPECT_LE(kbps, promises[level].high);
    }
    EXPECT_GT(kbps, below);
    below = kbps;
  }
}

// Quality 9 is the two-loop coder ("High"), 6 the fast one ("Fast").
TEST(AacEncVbr, LcLevelsKeepTheirPromises) {
  CheckLevels(false, 9);
  CheckLevels(false, 6);
}
TEST(AacEncVbr, HeLevelsKeepTheirPromises) {
  CheckLevels(true, 9);
  CheckLevels(true, 6);
}

}  // namespace
}  // namespace quarn::aacenc_test
