// Fit-to-size for long sources, on the container alone: the units a constant rate gives (the
// fitted rate's bytes, spread as the encoder spreads them) written through the output
// assembly for two hours, with and without hint track. The encoder's keeping to its rate is
// shown on real exports up to ten minutes (fit_to_size_test).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "export/fit_to_size.h"
#include "export/mp4_output.h"
#include "tests/common/oracle_tools.h"

namespace {

using quarn::FitRequest;

struct Case {
  const char* what;
  double hours;
  double megabytes;
  bool hint;
};

TEST(FitContainer, LongSourcesFitTheirSize) {
  mp4_test::TempDir dir;
  const Case cases[] = {
      {"2 h, 100 MB", 2, 100, false},
      {"2 h, 100 MB, hint track", 2, 100, true},
      {"2 h, 300 MB, hint track", 2, 300, true},
  };
  constexpr uint32_t kRate = 44100, kFrame = 1024;
  for (const Case& c : cases) {
    FitRequest r;
    r.targetBytes = static_cast<uint64_t>(c.megabytes * 1048576);
    r.sampleFrames = static_cast<uint64_t>(c.hours * 3600 * kRate);
    r.sampleRate = kRate;
    r.frameSamples = kFrame;
    r.hint = c.hint;
    const int32_t bitRate = quarn::FitBitRate(r);
    ASSERT_GT(bitRate, 0) << c.what;

    // The units the export writes: the source's frames, the encoder's delay and the flush
    // (the first with no time), holding what the rate gives over their time, spread with a
    // standard deviation of 15% of the average (the encoder's, measured, is 11 to 16%).
    const uint64_t units = (r.sampleFrames + kFrame - 1) / kFrame + 2;
    const double average = static_cast<double>(bitRate) / 8 * kFrame / kRate;
    std::mt19937 random(7);
    std::normal_distribution<double> spread(average, 0.15 * average);
    std::vector<uint8_t> unit(static_cast<size_t>(3 * average) + 1, 0x5A);
    std::string path = dir / "long.mp4";
    auto output = quarn::Mp4Output::Open(path, kRate);
    ASSERT_TRUE(output) << c.what;
    ASSERT_TRUE((*output)->SetConfiguration(false, kRate, 2));
    double owed = 0;  // bytes the rate has given and the units not yet taken
    for (uint64_t i = 0; i < units; ++i) {
      owed += average;
      const auto size = static_cast<size_t>(std::clamp(spread(random), 1.0, std::min(owed, 3 * average)));
      owed -= static_cast<double>(size);
      const uint32_t duration = i == 0           ? 0
                                : i + 1 == units ? static_cast<uint32_t>(r.sampleFrames % kFrame)
                                                 : kFrame;
      ASSERT_TRUE((*output)->WriteFrame({unit.data(), size}, duration)) << c.what;
    }
    quarn::FinishOptions finish;
    finish.toolText = "fit-to-size test";
    finish.hintForStreaming = c.hint;
    ASSERT_TRUE((*output)->Finish(finish)) << c.what;
    output->reset();
    const uint64_t size = std::filesystem::file_size(path);
    const double ratio = static_cast<double>(size) / static_cast<double>(r.targetBytes);
    std::printf("%-28s %.1f kbit/s: %llu of %llu bytes (%.2f%%)\n", c.what, bitRate / 1000.0,
                static_cast<unsigned long long>(size), static_cast<unsigned long long>(r.targetBytes),
                100 * ratio);
    EXPECT_LE(size, r.targetBytes) << c.what;
    EXPECT_GE(ratio, 0.97) << c.what;
  }
}

}  // namespace
