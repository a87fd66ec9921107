// The track's presentation as the reader delivers it: which stretch of the decoded media it
// plays, after how much silence. Read from the edit list, else from the encoder-delay tag,
// else the media from the end of its first unit on.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "mp4/types.h"

namespace quarn {

/// In sample frames of the delivered rate. Delivered PCM frame p is silence below `lead`, and
/// the media's frame `start + p - lead` from there up to `length`.
struct Timeline {
  uint64_t lead = 0;
  uint64_t start = 0;
  uint64_t length = 0;
};

/// What the timeline is read from.
struct TimelineSource {
  std::vector<mp4::EditEntry> edits;
  uint32_t movieTimeScale = 0;
  uint64_t movieDuration = 0;  // movie time scale
  uint32_t timeScale = 0;      // the media's
  uint64_t mediaDuration = 0;  // media units
  uint64_t firstUnitDuration = 0;
  std::optional<std::string> encoderDelay;  // the iTunSMPB text
  uint32_t rate = 0;                        // the delivered rate
  uint32_t delayRate = 0;                   // the rate the encoder-delay tag counts in (the core's)
};

/// The presentation of the track. An edit list that does not fit the media (a start outside
/// it, no non-empty edit, a rate other than 1, a lead longer than the movie) is ignored, and so
/// is an encoder-delay text that does not parse or fit.
Timeline TimelineOf(const TimelineSource& source);

/// Priming, padding and length of an encoder-delay text; nullopt when it does not parse.
struct EncoderDelay {
  uint64_t priming = 0, padding = 0, length = 0;
};
std::optional<EncoderDelay> ParseEncoderDelay(std::string_view text);

}  // namespace quarn
