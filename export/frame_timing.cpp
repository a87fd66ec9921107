#include "export/frame_timing.h"

#include <algorithm>

#include "settings/encoder_settings.h"

namespace quarn {

int32_t FrameSamplesFor(int32_t aacProfile) {
  return aacProfile == kProfileHe ? 2 * kAacEncCoreFrameSamples : kAacEncCoreFrameSamples;
}

std::optional<uint32_t> FrameDuration(int32_t n, bool he, uint32_t defaultDuration) {
  if (n == 1) return std::nullopt;
  if (n == 2) return 0u;
  if (n == 3 && he) return 512u;
  return defaultDuration;
}

// The library decodes late by what the first units' durations leave out of them: each unit
// decodes to a whole frame, so the priming is the rest of every unit before the first one
// given a whole frame of time.
uint32_t PrimingSamples(bool he) {
  const auto frame = static_cast<uint32_t>(FrameSamplesFor(he ? kProfileHe : kProfileLc));
  uint32_t priming = 0;
  for (int32_t n = 2;; ++n) {
    const uint32_t duration = FrameDuration(n, he, frame).value_or(frame);
    if (duration == frame) return priming;
    priming += frame - duration;
  }
}

FlushPlan PlanFlush(uint32_t bufferedBytes, uint32_t channels, int32_t frameSamples, bool he) {
  FlushPlan plan;
  const auto frame = static_cast<uint32_t>(frameSamples);
  auto add = [&](bool padded, uint32_t duration) { plan.steps[plan.count++] = {padded, duration}; };
  if (bufferedBytes != 0) add(true, frame);
  // Sample frames of the last, partial frame.
  int64_t owed = channels ? std::min<int64_t>(bufferedBytes / (2 * channels), frame) : 0;
  if (he) {
    if (owed > 512) add(false, frame);
    owed -= 512;
    if (owed <= 0) owed += 2048;
  }
  add(false, frame);
  add(false, owed > 0 ? static_cast<uint32_t>(owed) : frame);
  return plan;
}

}  // namespace quarn
