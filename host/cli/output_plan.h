// Where each input of encode goes, decided before anything is written: refusals of outputs
// that are an input, of two inputs that would write one output, and of existing outputs
// (unless replaced or skipped); and the temporary place an output is written to before it
// takes its name.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/owner_lock.h"
#include "platform/files.h"

namespace host {

struct OutputPolicy {
  bool replace = false;       // -y
  bool skipExisting = false;  // -n
  bool addToVideo = false;    // --mux-video: an existing video file gets the audio added
  bool addTrack = false;      // --add-track: also to a video that holds an AAC track already
};

struct PlannedOutput {
  std::string input;
  std::string output;
  bool skip = false;     // exists and -n
  bool inPlace = false;  // an existing video file the plug-in adds the audio to
};

/// The outputs for `inputs`: `output` for a single one, else OUTDIR/NAME.mp4. On a refusal
/// prints why and returns its exit status (2 for contradicting arguments, 1 for files in the
/// way); 0 with `plan` filled otherwise. With --mux-video an existing file is never replaced:
/// it is added to when it is an MP4 video the plug-in can add audio to (and, unless
/// --add-track, holds no AAC track yet), else refused.
int PlanOutputs(const std::vector<std::string>& inputs, const std::string& output, const std::string& outDir,
                const OutputPolicy& policy, std::vector<PlannedOutput>* plan);

/// Creates a folder and its parents; false after printing why.
bool MakeFolders(const std::string& folder);

/// An output being written under a temporary folder beside it; the files it holds take their
/// names beside it at Commit (sidecars such as the ADTS file go along). Whatever was not
/// committed is removed. The folder's owner lock tells the folders of killed runs, which Begin
/// removes, from those of live ones; a killed run's folder whose commit had begun is
/// committed instead, so its files change together. The output's path is held
/// (platform::OutputLock) from Begin to the end of Commit: one export per output.
class StagedOutput {
 public:
  StagedOutput() = default;
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  /// Prepares the temporary place for `output`; false with the reason in `error`.
  bool Begin(const std::string& output, bool inPlace, std::string* error);
  /// The path to write to.
  const std::string& Path() const { return path_; }
  /// Moves what was written to its names; existing files there are replaced only when
  /// `replace` (the output itself has been checked already), and keep their permissions.
  bool Commit(bool replace, std::string* error);

 private:
  std::string output_, folder_, path_;
  std::unique_ptr<OwnerLock> lock_;
  std::optional<platform::OutputLock> outputLock_;
};

/// The base name of a path without its extension ("sub/a.flac" -> "a").
std::string BaseName(const std::string& path);

}  // namespace host
