// The output assembly: the MPEG-4 file an export writes, over mp4/. Opening decides between a
// new file and adding the audio track to the video file at the path; frames are appended as
// they come; finishing adds the hint track, tags and tool text, closes the file, writes the
// ADTS stream and makes the file ISMA compliant and optimised, in that order.
//
// A new file is written under a temporary name beside the path and moved over it only once it
// is finished, so a failed or abandoned export leaves whatever was at the path untouched (the
// ADTS stream likewise). Audio added to a video file goes into that file in place: the writer
// gives up the old movie only once the new one is complete, and a failed or abandoned add is
// cut back off the file. One export at a time holds the path (platform::OutputLock).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "export/tag_texts.h"
#include "mp4/mp4.h"
#include "platform/files.h"

namespace quarn {

/// Id of the first track, in track order, whose type is "vide"; none when there is none.
std::optional<uint32_t> FindFirstVideoTrack(const mp4::Reader& file);

/// Adds a hint track for `trackId` with the hinter that suits its type and object type;
/// a track no hinter suits stays unhinted. The result of the hinter is not examined.
void AddHintTrack(mp4::Writer& file, uint32_t trackId, const char* payloadName, bool interleave,
                  uint32_t maxPayloadSize);

/// The ADTS stream's name: everything from the last "." of `path` replaced by ".aac", or
/// ".aac" appended when the path has no ".".
std::string AdtsFileName(const std::string& path);

/// What finishing writes besides the samples.
struct FinishOptions {
  const TagTexts* tags = nullptr;
  std::string toolText;
  bool hintForStreaming = false;
  bool exportAac = false;
};

class Mp4Output {
 public:
  /// Opens the output at `path`: an existing MPEG-4 file with a video track receives the
  /// audio track; any other file there is replaced by a new file with movie time scale 90000.
  /// An existing file the user may not write is neither: ErrorKind::Io with kErrorAccessDenied.
  /// A video file that cannot take the track without losing some of it (mp4::Writer::
  /// CheckModifiable), and a file that looks like MPEG-4 but cannot be read in full, are not
  /// replaced either: ErrorKind::Invalid, the file untouched. A path that another export holds
  /// is refused with kErrorSharingViolation.
  /// The new audio track has time scale `sampleRate`; the audio profile level becomes 0x0F
  /// when it is the file's only audio track. An open failure carries the system's errno.
  static mp4::Result<std::unique_ptr<Mp4Output>> Open(const std::string& path, uint32_t sampleRate);

  /// Sets the track's AudioSpecificConfig: LC at `sampleRate`, or for HE the LC core at
  /// `sampleRate` / 2 with the SBR extension.
  mp4::Result<void> SetConfiguration(bool he, uint32_t sampleRate, uint32_t channels);
  /// Appends one access unit (may be empty) as a sync sample of `duration` output samples.
  mp4::Result<void> WriteFrame(std::span<const uint8_t> accessUnit, uint32_t duration);
  /// Finishes the files: the audio track's edit presents the time its units were given, and
  /// the encoder-delay tag gives the priming and padding of the decoded units. Then the ADTS
  /// stream, ISMA compliance (left out for a file whose tracks ISMA does not allow) and the
  /// optimising rewrite; the new file and its stream are moved over their paths as a pair. A
  /// failure of any step fails the whole: the files at the paths stay as they were (a video
  /// file is cut back), and the result carries the system's error.
  mp4::Result<void> Finish(const FinishOptions& options);

  /// An output not finished is given up: a new file's temporary files are removed, a video
  /// file is given back as it was.
  ~Mp4Output();
  Mp4Output(const Mp4Output&) = delete;
  Mp4Output& operator=(const Mp4Output&) = delete;

 private:
  Mp4Output(std::string path, std::string temporary, mp4::Writer writer, uint32_t audioTrackId)
      : path_(std::move(path)),
        temporary_(std::move(temporary)),
        writer_(std::move(writer)),
        audioTrackId_(audioTrackId) {}

  // The file being written: the temporary one, or the path itself.
  const std::string& written() const { return temporary_.empty() ? path_ : temporary_; }
  // The steps after closing: ADTS stream, ISMA, optimising, the moves into place. `committed`
  // says whether the MPEG-4 file at the path is the new one, whatever the result.
  mp4::Result<void> FinishFiles(const FinishOptions& options, bool& committed);

  std::optional<platform::OutputLock> lock_;  // held from opening until the last move
  std::string path_;                          // as opened: a later SetFileName does not move the export
  std::string temporary_;                     // a new file's name until it is moved over path_; else empty
  std::string adtsTemporary_;                 // the ADTS stream's until it is moved over its name
  bool wholeFile_ = true;                     // a file, not a device or pipe: read back and rewritten
  std::optional<mp4::Writer> writer_;         // closed before the temporary file is removed
  uint32_t audioTrackId_;
  bool he_ = false;
  uint64_t units_ = 0;      // access units written
  uint64_t presented_ = 0;  // their durations: the source's samples per channel
};

}  // namespace quarn
