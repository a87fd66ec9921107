// The frame pipeline's arithmetic: frame length per profile, the duration each frame step's
// output gets in the file, and the frame steps Close runs to flush the library.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace quarn {

/// Samples per channel of one frame: 2048 for HE (profile 5), 1024 for anything else.
int32_t FrameSamplesFor(int32_t aacProfile);

/// Duration in output samples for the output of frame step `n` (1 is the first step of an
/// export), or none when that output is dropped. The library's first output is dropped, the
/// second gets no time, and for HE the third gets 512; every other gets `defaultDuration`.
std::optional<uint32_t> FrameDuration(int32_t n, bool he, uint32_t defaultDuration);

/// Decoded samples per channel of the file's units before the source's first sample, for
/// players that decode every unit and then skip the encoder's priming (the encoder-delay tag):
/// what FrameDuration leaves out of the first units, 1024 for LC (the unit with no time) and
/// 3584 for HE (that unit and three quarters of the next).
uint32_t PrimingSamples(bool he);

/// One frame step of Close: on the padded last frame, or on silence.
struct FlushStep {
  bool paddedFrame;
  uint32_t duration;  // the step's default duration
};

/// The frame steps of Close, in order, for `bufferedBytes` bytes still held (0 to a frame's
/// worth): the padded last frame when anything is held, then silent frames so that the
/// library's delayed output reaches the file and the last one carries only what is owed.
struct FlushPlan {
  std::array<FlushStep, 4> steps{};
  int count = 0;
};
FlushPlan PlanFlush(uint32_t bufferedBytes, uint32_t channels, int32_t frameSamples, bool he);

}  // namespace quarn
