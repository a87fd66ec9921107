#include "import/timeline.h"

#include <algorithm>

#include "import/source_probe.h"
#include "mp4/wide_math.h"

namespace quarn {
namespace {

// Lengths whose byte counts fit 64 bits for any frame size the decoder gives.
constexpr uint64_t kMaxFrames = uint64_t(1) << 56;

// A movie-scale duration in frames, rounded to the nearest as muxers round the other way.
uint64_t MovieToFrames(uint64_t value, uint32_t scale, uint32_t rate) {
  return mp4::Wide::Product(value, rate).Plus(scale / 2).DividedSaturated(scale);
}

std::optional<Timeline> FromEdits(const TimelineSource& s, uint64_t mediaFrames) {
  if (s.edits.empty() || s.movieTimeScale == 0) return std::nullopt;
  uint64_t leadUnits = 0;
  for (const mp4::EditEntry& e : s.edits) {
    if (e.mediaTime == -1) {
      if (__builtin_add_overflow(leadUnits, e.duration, &leadUnits)) return std::nullopt;
      continue;
    }
    // The first stretch of media is the presentation; later edits are not played.
    if (e.mediaTime < 0 || e.rate != 1 || static_cast<uint64_t>(e.mediaTime) >= s.mediaDuration)
      return std::nullopt;
    if (leadUnits > s.movieDuration) return std::nullopt;
    Timeline t;
    t.lead = MovieToFrames(leadUnits, s.movieTimeScale, s.rate);
    t.start = UnitsToFrames(static_cast<uint64_t>(e.mediaTime), s.timeScale, s.rate);
    if (t.start >= mediaFrames) return std::nullopt;
    const uint64_t available = mediaFrames - t.start;
    // The movie's scale can be coarser than the media's: an end within one of its ticks of the
    // media's end is that end (muxers round there), and one past it a damaged edit.
    const uint64_t tick = (static_cast<uint64_t>(s.rate) + s.movieTimeScale - 1) / s.movieTimeScale;
    const uint64_t edited = MovieToFrames(e.duration, s.movieTimeScale, s.rate);
    const uint64_t length = e.duration == 0 || edited + tick > available ? available : edited;
    if (t.lead >= kMaxFrames || length >= kMaxFrames) return std::nullopt;
    t.length = t.lead + length;
    return t;
  }
  return std::nullopt;
}

std::optional<Timeline> FromEncoderDelay(const TimelineSource& s, uint64_t mediaFrames) {
  if (!s.encoderDelay || s.delayRate == 0) return std::nullopt;
  const std::optional<EncoderDelay> d = ParseEncoderDelay(*s.encoderDelay);
  if (!d || d->length == 0) return std::nullopt;
  Timeline t;
  t.start = UnitsToFrames(d->priming, s.delayRate, s.rate);
  t.length = UnitsToFrames(d->length, s.delayRate, s.rate);
  if (t.start >= mediaFrames || t.length > mediaFrames - t.start) return std::nullopt;
  return t;
}

// One hexadecimal field of up to 16 digits; false on anything else.
bool Hex(std::string_view field, uint64_t& value) {
  if (field.empty() || field.size() > 16) return false;
  value = 0;
  for (char c : field) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return true;
}

}  // namespace

std::optional<EncoderDelay> ParseEncoderDelay(std::string_view text) {
  // Fields between spaces: a zero field, then priming, padding and length.
  uint64_t fields[4];
  size_t at = 0;
  for (uint64_t& field : fields) {
    while (at < text.size() && text[at] == ' ') ++at;
    const size_t end = std::min(text.find(' ', at), text.size());
    if (!Hex(text.substr(at, end - at), field)) return std::nullopt;
    at = end;
  }
  return EncoderDelay{fields[1], fields[2], fields[3]};
}

Timeline TimelineOf(const TimelineSource& s) {
  const uint64_t mediaFrames = UnitsToFrames(s.mediaDuration, s.timeScale, s.rate);
  if (auto t = FromEdits(s, mediaFrames)) return *t;
  if (auto t = FromEncoderDelay(s, mediaFrames)) return *t;
  // The decoder's first output is never delivered: the PCM starts where the second unit
  // does, and the stretch of the first is silence at the end.
  Timeline t;
  t.start = std::min(UnitsToFrames(s.firstUnitDuration, s.timeScale, s.rate), mediaFrames);
  t.length = mediaFrames;
  return t;
}

}  // namespace quarn
