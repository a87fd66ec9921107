// The frame pipeline's arithmetic on its own: the duration rule, Close's flush plan, and the
// sums they give for whole exports cut into Write calls of any size.
#include "export/frame_timing.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace quarn {
namespace {

TEST(FrameDuration, DropsTheFirstOutputAndGivesTheSecondNoTime) {
  struct Case {
    int32_t n;
    bool he;
    std::optional<uint32_t> expected;
  };
  const Case cases[] = {
      {1, false, std::nullopt}, {2, false, 0u}, {3, false, 1024u}, {4, false, 1024u},
      {1, true, std::nullopt},  {2, true, 0u},  {3, true, 512u},   {4, true, 1024u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FrameDuration(c.n, c.he, 1024), c.expected) << "n=" << c.n << " he=" << c.he;
  // The last flush frame carries its own remainder.
  EXPECT_EQ(FrameDuration(5, false, 952), 952u);
}

// The durations an export writes, following the Write and Close steps of the encoder: Write
// cuts a frame only while more than a frame is held, Close runs the flush plan.
std::vector<uint32_t> ExportDurations(uint32_t channels, bool he, const std::vector<uint32_t>& writes) {
  const int32_t frameSamples = he ? 2048 : 1024;
  const uint32_t frameBytes = channels * 2 * static_cast<uint32_t>(frameSamples);
  std::vector<uint32_t> durations;
  int32_t n = 0;
  auto step = [&](uint32_t defaultDuration) {
    if (auto d = FrameDuration(++n, he, defaultDuration)) durations.push_back(*d);
  };
  uint64_t buffered = 0;
  for (uint32_t bytes : writes) {
    buffered += bytes;
    while (buffered > frameBytes) {
      step(static_cast<uint32_t>(frameSamples));
      buffered -= frameBytes;
    }
  }
  const FlushPlan plan = PlanFlush(static_cast<uint32_t>(buffered), channels, frameSamples, he);
  for (int i = 0; i < plan.count; ++i) step(plan.steps[i].duration);
  return durations;
}

uint64_t Sum(const std::vector<uint32_t>& v) { return std::accumulate(v.begin(), v.end(), uint64_t{0}); }

TEST(FrameDuration, WorkedExamplesGiveTheirDurations) {
  struct Case {
    const char* name;
    uint32_t channels;
    bool he;
    std::vector<uint32_t> writes;
    std::vector<uint32_t> durations;
  };
  const Case cases[] = {
      // One frame exactly: Write cuts nothing; Close's padded frame is dropped.
      {"LC stereo 4096 bytes", 2, false, {4096}, {0, 1024}},
      {"LC stereo 3000 frames", 2, false, {12000}, {0, 1024, 1024, 952}},
      {"LC stereo 3000 frames, 1 + 11999", 2, false, {1, 11999}, {0, 1024, 1024, 952}},
      {"HE stereo 300 frames", 2, true, {1200}, {0, 512}},
      {"HE stereo 3000 frames", 2, true, {12000}, {0, 512, 2048, 440}},
  };
  for (const Case& c : cases) EXPECT_EQ(ExportDurations(c.channels, c.he, c.writes), c.durations) << c.name;
}

TEST(FrameDuration, DurationsAddUpToTheFramesDelivered) {
  for (bool he : {false, true}) {
    for (uint32_t channels : {1u, 2u, 6u}) {
      for (uint32_t frames : {1u, 511u, 512u, 513u, 1023u, 1024u, 1025u, 2047u, 2048u, 2049u, 2560u, 3000u,
                              4096u, 10000u, 44100u}) {
        const uint32_t bytes = frames * channels * 2;
        const uint64_t expected = he && frames <= 512 ? 512 : frames;
        // One block, and blocks that split samples and frames anywhere.
        std::vector<uint32_t> odd;
        for (uint32_t left = bytes, size = 1; left > 0; size = size * 3 + 1) {
          odd.push_back(std::min(left, 1 + size % 9001));
          left -= odd.back();
        }
        EXPECT_EQ(Sum(ExportDurations(channels, he, {bytes})), expected)
            << "he=" << he << " channels=" << channels << " frames=" << frames;
        EXPECT_EQ(Sum(ExportDurations(channels, he, odd)), expected)
            << "split, he=" << he << " channels=" << channels << " frames=" << frames;
      }
    }
  }
}

TEST(FrameDuration, OneByteWritesCutFramesOneAtATime) {
  const std::vector<uint32_t> bytes(12000, 1);
  EXPECT_EQ(ExportDurations(2, false, bytes), (std::vector<uint32_t>{0, 1024, 1024, 952}));
}

TEST(FlushPlan, PadsOnlyWhatIsHeldAndOwesTheRemainder) {
  struct Case {
    uint32_t buffered, channels;
    bool he;
    std::vector<std::pair<bool, uint32_t>> steps;  // padded, duration
  };
  const Case cases[] = {
      {0, 2, false, {{false, 1024}, {false, 1024}}},                  // nothing held: R 0
      {3808, 2, false, {{true, 1024}, {false, 1024}, {false, 952}}},  // R 952
      {3, 2, false, {{true, 1024}, {false, 1024}, {false, 1024}}},    // less than a sample frame
      {1200, 2, true, {{true, 2048}, {false, 2048}, {false, 1836}}},  // HE, R 300: -212 + 2048
      {3808, 2, true, {{true, 2048}, {false, 2048}, {false, 2048}, {false, 440}}},   // HE, R 952
      {8192, 2, true, {{true, 2048}, {false, 2048}, {false, 2048}, {false, 1536}}},  // HE, full frame
  };
  for (const Case& c : cases) {
    const FlushPlan plan = PlanFlush(c.buffered, c.channels, c.he ? 2048 : 1024, c.he);
    std::vector<std::pair<bool, uint32_t>> steps;
    for (int i = 0; i < plan.count; ++i)
      steps.emplace_back(plan.steps[i].paddedFrame, plan.steps[i].duration);
    EXPECT_EQ(steps, c.steps) << "buffered=" << c.buffered << " he=" << c.he;
  }
}

TEST(FrameSamples, HeOnlyForProfileFive) {
  EXPECT_EQ(FrameSamplesFor(5), 2048);
  for (int32_t profile : {4, 0, 2, 6, -1}) EXPECT_EQ(FrameSamplesFor(profile), 1024) << profile;
}

}  // namespace

// The priming is what the first units' durations leave out of their whole frames.
TEST(PrimingSamples, WhatTheFirstUnitsDurationsLeaveOut) {
  EXPECT_EQ(PrimingSamples(false), 1024u);
  EXPECT_EQ(PrimingSamples(true), 2048u + 2048u - 512u);
}

}  // namespace quarn
