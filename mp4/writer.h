// mp4::Writer: creates an MP4 file, or adds tracks to an existing one, sample by sample.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "mp4/result.h"
#include "mp4/types.h"

namespace mp4 {

class OutputFile;

/// Writes samples to the end of the file as they come and the `moov` at Close().
///
/// Create() starts a new file (`ftyp` with brands M4A / mp42 / isom, then the media data).
/// Modify() opens an existing MP4 file to add tracks: its tracks, their data and every other box
/// stay as they were; new samples are appended, and Close() appends the new `moov` and only then
/// turns the old `moov` into a `free` box, so an interrupted export leaves the old file readable.
/// The movie time scale of a modified file is kept.
///
/// Every write error (a full disk, ...) is returned as ErrorKind::Io with the system's code; nothing is
/// silently dropped. A modified file is given back as it was, byte for byte, as soon as a write
/// fails, when Close() fails, and when the Writer is destroyed without Close(): cut back to its
/// old length with what was overwritten put back. A new file is left as far as written, for
/// its caller to remove. A process killed halfway leaves the old movie in force and the add's
/// media behind it, which the next Modify() cuts off.
/// Not thread-safe.
class Writer {
 public:
  /// Creates (or truncates) `path`. On failure the system's code is in Error::systemError (and
  /// the thread's last error) so the caller can report it.
  static Result<Writer> Create(const std::string& path);
  /// Creates a new file under a name of its own beside `path` (platform::File::CreateBeside),
  /// to be moved over `path` once finished; `tempPath` receives the name.
  static Result<Writer> CreateBeside(const std::string& path, std::string& tempPath);
  /// Opens the existing MP4 file `path` for adding tracks. An open failure carries the system's
  /// code; a file that CheckModifiable() refuses is refused the same way.
  static Result<Writer> Modify(const std::string& path);
  /// Whether Modify() and the whole-file steps after it (ISMA compliance, optimising) can
  /// take the file without losing anything of it: readable MP4 that does not end inside a box,
  /// every sample table sound, no fragments, no track whose data lies in other files.
  /// ErrorKind::Invalid says why not; the file is only read.
  static Result<void> CheckModifiable(const std::string& path);

  Writer(Writer&&) noexcept;
  Writer& operator=(Writer&&) noexcept;
  ~Writer();

  /// Movie time scale (`mvhd`); a new file starts with 1000 until set. Must not be 0. A modified
  /// file that has tracks keeps its scale: setting another one is Invalid.
  Result<void> SetMovieTimeScale(uint32_t timeScale);
  uint32_t MovieTimeScale() const;

  /// Adds an MPEG-4 audio track (`soun` handler, `mp4a` sample entry with an `esds` of the given
  /// object type indication, 0x40 for MPEG-4 audio) with media time scale `timeScale` and no
  /// fixed sample duration. Returns the new track id.
  Result<uint32_t> AddAudioTrack(uint32_t timeScale, uint8_t objectType = 0x40);
  /// Sets the decoder-specific information (e.g. the AudioSpecificConfig) of a track added here.
  Result<void> SetTrackEsConfiguration(uint32_t trackId, std::span<const uint8_t> config);
  /// Sets the audio profile-level indication of the initial object descriptor (`iods`), e.g.
  /// 0x0F. The other profile levels of an existing `iods` are kept (0xFF in a new one).
  void SetAudioProfileLevel(uint8_t level);

  /// Appends one sample to a track added here. `bytes` may be empty and `duration` 0 (media
  /// units, at most 2^32-1). `renderingOffset` is composition minus decoding time.
  Result<void> WriteSample(uint32_t trackId, std::span<const uint8_t> bytes, uint64_t duration,
                           int64_t renderingOffset = 0, bool isSync = true);

  /// Says which part of a track added here is presented: `duration` media units from media
  /// time `mediaTime` (an edit list of one entry; the track's duration becomes the edit's).
  /// Players that honour it skip what lies outside (encoder priming, padding); the sample
  /// tables stay as written.
  Result<void> SetTrackEdit(uint32_t trackId, uint64_t mediaTime, uint64_t duration);

  /// Tracks of the file: the existing ones (Modify) first, then those added here.
  size_t TrackCount() const;
  size_t TrackCount(FourCC type) const;
  uint32_t FindTrackIdByIndex(size_t index) const;  // 0 past the end
  std::optional<FourCC> TrackType(uint32_t trackId) const;
  /// Object type indication of the track's `esds` (audio or video alike); 0 when none.
  uint8_t TrackObjectType(uint32_t trackId) const;

  /// Sets a metadata item (`moov/udta/meta/ilst`, UTF-8 text data as given, byte for byte).
  /// Genre is written as the ©gen text item (an existing numeric `gnre` is replaced).
  void SetTag(Tag tag, std::string_view text);
  /// Sets a free-form metadata item (`----` with its `mean` and `name`, UTF-8 text data),
  /// replacing one of the same mean and name.
  void SetFreeformTag(std::string_view mean, std::string_view name, std::string_view text);

  /// Writes the `moov` (run-length `stts`, `stsz`, chunked `stsc`/`stco`, `co64` for offsets past
  /// 4 GiB, `esds` bit rates and buffer size from the samples), makes it the file's only `moov`
  /// and closes the file. After Close() (successful or not) the Writer accepts nothing more.
  Result<void> Close();
  /// After a successful Close() of a modified file: gives the file back as it was before
  /// Modify(), also when later adds (ISMA compliance) went on appending to it; not once the
  /// file was replaced by another (Optimize).
  Result<void> Undo();

  struct Impl;

 private:
  explicit Writer(std::unique_ptr<Impl> impl);
  static Result<Writer> StartNewFile(const std::string& path, OutputFile file);
  std::unique_ptr<Impl> impl_;
  friend class WriterAccess;  // the hinters add their track through it
};

}  // namespace mp4
