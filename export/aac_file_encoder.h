// AacFileEncoder: the export component. One object turns one stream of PCM from the host into
// one MPEG-4 AAC file: it cuts the PCM into AAC frames, encodes them through the encoder
// library and hands each frame, with its duration, to the output assembly (export/mp4_output.h).
//
// Driven in this order: CreateEncoder, SetFileName (tags and source length any time before
// Close), optionally the settings dialog, Open, GetFormat, Write as often as needed, Close,
// Release. The settings dialog and the calculator read and write `settings`, `format` and
// `sourceSeconds` in place; nothing else of the object is theirs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aacenc/aacenc32.h"
#include "export/tag_texts.h"
#include "contract/component.h"
#include "contract/live_objects.h"
#include "mp4/result.h"
#include "settings/encoder_settings.h"

namespace quarn {

class Mp4Output;
class LibraryStream;

class AacFileEncoder final
    : public ComponentWith<AacFileEncoder, IAudioFile, IComponentObject, IStreamSession, IPcmSink,
                           IEncoderAccess, ITagWriter, ISourceLength, ISettingsRecord> {
 public:
  /// An encoder made by CreateEncoder: holds a reference on `owner` (the export descriptor's
  /// IPluginComponent) until it is destroyed, and counts as a live object.
  AacFileEncoder(IPluginComponent* owner, const PcmFormat& sourceFormat, const EncoderSettings& defaults);
  /// The export descriptor's default encoder: no owner, built-in defaults, 44100 Hz, 16 bits,
  /// 2 channels. It only holds the default settings and is never driven through an export.
  AacFileEncoder();
  /// Still Started (or holding an output): the export is given up, not finished: the library
  /// stream ends, a new file is never moved into place, and a video file is given back as it was.
  ~AacFileEncoder() override;

  AacFileEncoder(const AacFileEncoder&) = delete;
  AacFileEncoder& operator=(const AacFileEncoder&) = delete;

  // IAudioFile
  /// Accepts a plain path or a file: URL and stores the text as passed; refuses any other
  /// scheme with 0x80000003.
  bool QUARN_THISCALL SetFileName(const char* path, IStatus** status) override;
  const char* QUARN_THISCALL GetFileName() override { return outputPath_.c_str(); }
  int32_t QUARN_THISCALL GetFileCount() override { return 1; }

  // IComponentObject
  bool QUARN_THISCALL GetComponent(IPluginComponent** out) override;
  uint32_t QUARN_THISCALL GetFlags() override { return flags_; }
  uint32_t QUARN_THISCALL SetFlags(uint32_t flags) override { return flags_ = flags; }

  // IStreamSession
  /// Works out the PCM format the encoder wants; touches neither the file nor the library.
  bool QUARN_THISCALL Open(IStatus** status) override;
  /// Pads and flushes the last frames, ends the library stream and finishes the output.
  /// False (with a system error) only when the MPEG-4 file itself could not be completed.
  bool QUARN_THISCALL Close(IStatus** status) override;
  /// True while the output file is open.
  bool QUARN_THISCALL IsOpen() override { return output_ != nullptr; }

  // IPcmSink
  /// Encodes PCM in `format`; the first call of an export opens the output and the stream.
  bool QUARN_THISCALL Write(const void* pcm, uint32_t bytes, uint32_t unused, IStatus** status) override;
  PcmFormat* QUARN_THISCALL GetFormat(PcmFormat* out) override;

  // IEncoderAccess: the object itself, without a reference.
  void* QUARN_THISCALL GetEncoder() override { return this; }

  // ITagWriter: an empty (or null) text leaves the stored tag unchanged.
  void QUARN_THISCALL SetTitle(const char* text) override { tags_.Set(&TagTexts::title, text); }
  void QUARN_THISCALL SetArtist(const char* text) override { tags_.Set(&TagTexts::artist, text); }
  void QUARN_THISCALL SetAlbum(const char* text) override { tags_.Set(&TagTexts::album, text); }
  void QUARN_THISCALL SetYear(const char* text) override { tags_.Set(&TagTexts::year, text); }
  void QUARN_THISCALL SetGenre(const char* text) override { tags_.Set(&TagTexts::genre, text); }

  // ISourceLength
  uint32_t QUARN_THISCALL SetSourceLength(uint32_t frames) override;

  // ISettingsRecord: a copy of `settings`, for a host to say what the export is made with.
  bool QUARN_THISCALL GetSettingsRecord(void* record, uint32_t bytes) override;

  /// The encoder's own settings; the dialog edits them in place.
  EncoderSettings settings;
  /// Source format until Open; the requested input format from Open to Close.
  PcmFormat format;
  /// Source length in seconds (SetSourceLength), read by the bit-rate calculator.
  float sourceSeconds = 0;
  /// With `settings.fitToSize`: this source's share of the size the settings dialog was given,
  /// in bytes; 0 takes the size `settings.bitRate` stands for (1 KB per second per 8 kbit/s).
  /// The export asks the library for the rate whose whole file fits it.
  uint64_t fitTargetBytes = 0;

 private:
  bool StartExport(IStatus** status);
  /// The constant rate (bit/s) a fit-to-size export's size leaves for the audio, before the
  /// library's limits for the format; 0 for any other export.
  int32_t FitToSizeRate() const;
  /// Encodes one frame in place and writes its output with the duration the rule gives.
  mp4::Result<void> FrameStep(int16_t* frame, uint32_t defaultDuration);
  /// Close's frame steps: the padded last frame and the silent ones.
  mp4::Result<void> FlushFrames();

  std::optional<LiveObjectToken> liveToken_;  // factory-made encoders only
  IPluginComponent* owner_ = nullptr;         // one reference, or null (default encoder)
  std::string outputPath_;
  TagTexts tags_;
  uint32_t flags_ = 0;

  // Set by Open, given back by Close.
  bool prepared_ = false;
  uint32_t savedChannels_ = 0;
  uint32_t savedSampleRate_ = 0;
  uint32_t sourceLength_ = 0;  // sample frames of the source (SetSourceLength)

  // One export, from its start to Close. The export has started while the stream is open.
  std::unique_ptr<Mp4Output> output_;  // the open output file (mp4File)
  std::unique_ptr<LibraryStream> stream_;
  // A Write of the started export failed: Close gives the export up with this system error.
  std::optional<uint32_t> writeFailure_;
  bool configPending_ = false;
  int32_t framesEncoded_ = 0;  // frame steps since the start; the priming calls do not count
  // The frame shape, fixed at the start of the export.
  bool he_ = false;
  int32_t frameSamples_ = 0;
  uint32_t channels_ = 0;
  uint32_t sampleRate_ = 0;
  size_t FrameValues() const { return static_cast<size_t>(frameSamples_) * channels_; }
  // PCM received and not yet encoded; between calls 1 to a frame's bytes.
  std::vector<int16_t> input_;
  size_t bufferedBytes_ = 0;
  // Ends the library stream and drops the output unfinished (Mp4Output's destructor).
  void GiveUpExport();

  // Priming and flushing input: a full HE frame of up to 8 channels.
  std::array<int16_t, 16384> silence_{};
  // One encoded frame; the library is given no capacity, so this holds its largest.
  std::array<uint8_t, kAacEncMaxAccessUnitBytes> scratch_{};
};

}  // namespace quarn
