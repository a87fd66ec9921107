// mp4::Reader: an ISO base media (MP4) file opened for reading: tracks, samples, tags.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mp4/result.h"
#include "mp4/types.h"

namespace mp4 {

/// Reads the track list, the sample tables and the metadata of an MP4 file. Opening parses
/// `moov` once (linear in its size); afterwards a sample's offset, size and time are found in
/// constant time and time → sample in logarithmic time. Sample bytes are read on demand from
/// the file (or the memory buffer), one sample at a time.
///
/// A damaged track does not fail the whole file: its TrackInfo::sampleTableError says why, and
/// sample reads on it fail. A file without a usable `moov` fails to open. The samples of movie
/// fragments (`moof`, with the `mvex` defaults) follow those the `moov` tables list, under the
/// same checks; a damaged fragment is a damaged table of its track.
/// Not thread-safe; one Reader per thread.
class Reader {
 public:
  /// Opens the file at `path`. Fails with ErrorKind::Io when the file cannot be opened (the
  /// system's code in Error::systemError and the thread's last error), Invalid when it is not an ISO
  /// base media file, Truncated when it ends inside a box that matters.
  static Result<Reader> Open(const std::string& path);
  /// Parses a file held in memory (for fuzzing and tests); the bytes are copied.
  static Result<Reader> OpenMemory(std::span<const uint8_t> bytes);

  Reader(Reader&&) noexcept;
  Reader& operator=(Reader&&) noexcept;
  ~Reader();

  /// Movie time scale (`mvhd`) and movie duration in that scale.
  uint32_t MovieTimeScale() const;
  uint64_t MovieDuration() const;

  /// Tracks in file order (the order of the `trak` boxes in `moov`).
  size_t TrackCount() const;
  /// Number of tracks whose handler type is `type` (e.g. "soun").
  size_t TrackCount(FourCC type) const;
  /// The track at `index` in file order; past the end, an empty TrackInfo (id 0).
  const TrackInfo& Track(size_t index) const;
  /// The track with this id, or null.
  const TrackInfo* TrackById(uint32_t trackId) const;
  /// Id of the track at `index` in file order; 0 when the index is past the end.
  uint32_t FindTrackIdByIndex(size_t index) const;
  /// Handler type of the track, or nullopt for an unknown id.
  std::optional<FourCC> TrackType(uint32_t trackId) const;
  /// Id of the first track (in file order) of the given type; 0 when none.
  uint32_t FirstTrackOfType(FourCC type) const;

  /// Where sample `sampleId` (1 .. sampleCount) lies and when it plays. Invalid for id 0, ids
  /// past the count, unknown tracks and tracks with a sampleTableError.
  Result<SampleInfo> SampleAt(uint32_t trackId, uint32_t sampleId) const;
  /// SampleAt plus the bytes; allocates only the sample's own buffer. Truncated when the
  /// sample's bytes are not all in the file.
  Result<Sample> ReadSample(uint32_t trackId, uint32_t sampleId) const;
  /// Id of the sample whose decoding interval [start, start + duration) holds `time` (media
  /// units); 0 when no sample does (past the end, unknown track). A time inside a run of
  /// zero-duration samples maps to the last of them that starts at that time.
  uint32_t SampleIdFromTime(uint32_t trackId, uint64_t time) const;
  /// Start (decoding) time of the sample in media units; Invalid as for SampleAt.
  Result<uint64_t> SampleTime(uint32_t trackId, uint32_t sampleId) const;

  /// The metadata item, exactly as stored (no character set conversion, embedded zero bytes
  /// kept), or nullopt when the file has none. Tag::Genre gives the ©gen text, or for a numeric
  /// `gnre` item the standard ID3v1 genre name (nullopt for a number outside the table).
  std::optional<std::string> GetTag(Tag tag) const;

  /// The value of the free-form (`----`) item of this mean and name, as stored; nullopt when
  /// the file has none.
  std::optional<std::string> GetFreeformTag(std::string_view mean, std::string_view name) const;

  /// Whether the file holds movie fragments (a top-level `moof`).
  bool IsFragmented() const;

  /// Size in bytes of the file or buffer.
  uint64_t FileSize() const;

  struct Impl;

 private:
  explicit Reader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  friend class ReaderAccess;  // the writer and the file rewriters reuse the parsed index
};

}  // namespace mp4
