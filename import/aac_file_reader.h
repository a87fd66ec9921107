// AacFileReader: the import component. One object stands for one MPEG-4 AAC file the host
// imports: it reports the file's PCM format, length, playing time, bit rate, description and
// tags, and decodes it to 16-bit PCM for reads of any size from any sample frame.
//
// Made by the import descriptor's CreateReader, which hands out only valid readers (the file
// opened and passed the probe). The host then reads the getters, calls Open, Read and Seek as
// it likes, Close, and the last Release destroys the reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "contract/component.h"
#include "contract/live_objects.h"
#include "import/aac_pcm_stream.h"
#include "import/source_probe.h"

namespace quarn {

class CFileDetailsDlg;

class AacFileReader final
    : public ComponentWith<AacFileReader, IAudioFile, IStreamSession, IComponentObject, IStreamInfo,
                           IPcmSource, ISeekable, IFrameCounter, IFileDetails, ITagReader, IBitRateInfo> {
 public:
  /// Holds a reference on `owner` (the import descriptor's IPluginComponent, may be null) for
  /// its whole life and counts as a live object. Checks that `path` opens for reading (when
  /// it does not, `status`, when given, receives the thread's last error as a system error)
  /// and probes it; IsValid tells whether both passed.
  AacFileReader(const char* path, IPluginComponent* owner, IStatus** status);
  ~AacFileReader() override;
  AacFileReader(const AacFileReader&) = delete;
  AacFileReader& operator=(const AacFileReader&) = delete;

  bool IsValid() const { return stream_.has_value(); }

  // IAudioFile
  /// Always refused with 0x80000005: a reader stays with its file.
  bool QUARN_THISCALL SetFileName(const char* path, IStatus** status) override;
  const char* QUARN_THISCALL GetFileName() override { return path_.c_str(); }
  int32_t QUARN_THISCALL GetFileCount() override { return 1; }

  // IStreamSession; neither ever produces a status object.
  /// Starts decoding from the beginning; false when started already or the file cannot be
  /// decoded.
  bool QUARN_THISCALL Open(IStatus** status) override;
  bool QUARN_THISCALL Close(IStatus** status) override;
  bool QUARN_THISCALL IsOpen() override { return stream_ && stream_->IsStarted(); }

  // IComponentObject
  bool QUARN_THISCALL GetComponent(IPluginComponent** out) override;
  uint32_t QUARN_THISCALL GetFlags() override;
  uint32_t QUARN_THISCALL SetFlags(uint32_t) override { return 0; }

  // IStreamInfo
  /// "MPEG-4 AAC file, Sample rate: ..."; built at the first call and kept as it is.
  const char* QUARN_THISCALL GetDescription() override;
  uint64_t QUARN_THISCALL GetDurationMs() override { return Layout().durationMs; }

  // IPcmSource
  PcmFormat* QUARN_THISCALL GetFormat(PcmFormat* format) override;
  /// Delivers whole PCM frames; false with 0x80000001 for bad arguments, and false with state
  /// 2 and 0x80000006 at the end of the stream.
  bool QUARN_THISCALL Read(void* buffer, int32_t size, uint32_t* bytesRead, uint32_t* state,
                           IStatus** status) override;
  uint64_t QUARN_THISCALL GetTotalBytes() override { return Layout().totalPcmBytes; }

  // ISeekable: always true.
  bool QUARN_THISCALL Seek(uint64_t frame, IStatus** status) override;

  // IFrameCounter
  uint64_t QUARN_THISCALL GetPositionFrames() override;
  int64_t QUARN_THISCALL GetFrameSize() override { return static_cast<int32_t>(Layout().bytesPerFrame); }
  uint64_t QUARN_THISCALL GetLengthFrames() override;

  // IFileDetails (the dialog's slots in import/reader_details.cpp)
  bool QUARN_THISCALL GetDetailsExtension(IDetailsExtension** out) override;
  IDetailsExtension* QUARN_THISCALL SetDetailsExtension(IDetailsExtension* extension) override {
    return detailsExtension_ = extension;
  }
  bool QUARN_THISCALL ShowDetails(uint32_t unused) override;
  bool QUARN_THISCALL CloseDetails(uint32_t unused) override;
  bool QUARN_THISCALL CanEditDetails(uint32_t) override { return false; }
  bool QUARN_THISCALL SaveDetails(uint32_t) override { return false; }
  bool QUARN_THISCALL HasDetailsChanged() override { return false; }

  // ITagReader: never null, empty when the file has no such tag.
  const char* QUARN_THISCALL GetTitle() override { return source_.title.c_str(); }
  const char* QUARN_THISCALL GetArtist() override { return source_.artist.c_str(); }
  const char* QUARN_THISCALL GetAlbum() override { return source_.album.c_str(); }
  const char* QUARN_THISCALL GetYear() override { return source_.year.c_str(); }
  const char* QUARN_THISCALL GetGenre() override { return source_.genre.c_str(); }

  // IBitRateInfo: the average bit rate times 1000, as a 32-bit product.
  uint32_t QUARN_THISCALL GetBitRate() override { return source_.averageBitRate * 1000u; }

  /// What the details dialog shows: the format as it stands and the probe's findings.
  const PcmFormat& CurrentFormat() const { return stream_ ? stream_->Format() : source_.format; }
  const SourceInfo& Source() const { return source_; }

 private:
  const PcmLayout& Layout() const;

  LiveObjectToken liveToken_;
  IPluginComponent* owner_;  // one reference, or null
  std::string path_;
  SourceInfo source_;
  std::optional<AacPcmStream> stream_;  // present once the file has passed the probe
  std::string description_;
  IDetailsExtension* detailsExtension_ = nullptr;  // not counted
  CFileDetailsDlg* openDialog_ = nullptr;          // the dialog ShowDetails is running
};

}  // namespace quarn
