// The source probe: whether an MPEG-4 file can be imported, and what a reader of it will
// deliver (PCM format, length, bit rate, tags). One pass over the file, which it opens and
// closes itself.
#pragma once

#include <cstdint>
#include <string>

#include "contract/interfaces.h"
#include "import/timeline.h"
#include "mp4/reader.h"

namespace quarn {

/// What a successful probe learns about a file; the reader hands it out as it stands.
struct SourceInfo {
  /// All three fields 0 when the sound track has no decoder configuration.
  PcmFormat format{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  uint32_t averageBitRate = 0;  // bits per second, from the track's decoder configuration
  uint64_t totalPcmBytes = 0;   // the timeline's length times the frame size
  Timeline timeline;            // what of the media the PCM presents, in frames of the sample rate
  bool damaged = false;         // a damaged movie fragment ends the samples early
  uint32_t sampleCount = 0;     // access units of the track
  // Tags in the process's ANSI code page (UTF-8 converted, other bytes as stored), each ending
  // at its first zero byte; empty when the file has none.
  std::string title, artist, album, year, genre;
};

/// Why a probe refused a file it could open; None for every other refusal.
enum class ProbeRefusal { None, Damaged, Protected, NotAac };

/// True when the file at `path` can be imported; `info` is then complete. A false answer
/// leaves `info` untouched, except that a first sound track without a decoder configuration
/// sets the three format fields to 0, and a configuration giving a sampling frequency or a
/// channel configuration of 0 (nothing could be sized from it) leaves those values there;
/// `why`, when given, says what was wrong with a track that was found.
bool ProbeSource(const std::string& path, SourceInfo& info, ProbeRefusal* why = nullptr);

/// Track time units as sample frames at `rate`: units × rate ÷ time scale, rounded down;
/// unchanged when the time scale is the rate (or either is 0).
uint64_t UnitsToFrames(uint64_t units, uint32_t timeScale, uint32_t rate);
/// Sample frames at `rate` as track time units, rounded down; the inverse of UnitsToFrames.
uint64_t FramesToUnits(uint64_t frames, uint32_t timeScale, uint32_t rate);

/// Id of the first track (in file order) whose handler type is "soun"; -1 when none.
int32_t FindFirstAudioTrack(const mp4::Reader& file);

/// Id of the first "soun" track that has a decoder configuration, provided FAAD2 parses that
/// configuration; -1 otherwise. Tracks after the first configured one are never tried.
int32_t FindDecodableAudioTrack(const mp4::Reader& file);

}  // namespace quarn
