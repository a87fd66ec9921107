// One input of encode: set up before the settings dialog (its encoder made, named and
// tagged), encoded afterwards, possibly on a worker thread of its own.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host/session/encoder_handle.h"
#include "host/cli/output_plan.h"
#include "host/cli/pcm_file.h"
#include "host/cli/progress.h"
#include "settings/encoder_settings.h"

namespace host {

struct EncodeJob {
  PlannedOutput plan;
  EncoderHandle encoder;
  uint64_t sourceFrames = 0;  // 0 when not known (a stream)
  uint32_t sourceRate = 0;
  bool lengthKnown = true;
  /// The record the export is made with, for the line that tells it; unknown when the
  /// plug-in does not hand it out.
  std::optional<quarn::EncoderSettings> settings;
  bool quiet = false;    // no line for a written output
  bool verbose = false;  // the record's fields after it
  /// The input opened by Prepare, kept for Run where it cannot be opened twice (standard input).
  std::unique_ptr<PcmInput> input;

  /// Opens the input, makes its encoder for `rate` (0: the input's rate) and hands it the
  /// output name, the tags (given ones before the file's) and the length. A tag the process
  /// code page cannot hold is named in a warning and refused unless `lossyTags`. False after
  /// printing why.
  bool Prepare(Session& s, uint32_t rate, const std::map<std::string, std::string>& tags, bool lossyTags);
  /// Encodes into a temporary place and gives the result its name; false after printing why.
  /// `replace` allows sidecar files to be replaced.
  bool Run(Progress& progress, bool replace);
  /// The input's playing time in milliseconds, the unit of the batch's progress.
  uint64_t Milliseconds() const { return sourceRate ? sourceFrames * 1000 / sourceRate : 0; }
};

/// Set when the user interrupts (Ctrl-C): running encodes stop and leave nothing behind.
extern std::atomic<bool> gInterrupted;
/// Installs the handler that sets it.
void CatchInterrupts();

}  // namespace host
