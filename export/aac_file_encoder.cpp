#include "export/aac_file_encoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "export/codec_tool_text.h"
#include "export/encoder_quality.h"
#include "export/fit_to_size.h"
#include "export/frame_timing.h"
#include "export/library_stream.h"
#include "export/mp4_output.h"
#include "export/six_channel_order.h"
#include "contract/status.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/url.h"
#include "contract/guarded.h"

namespace quarn {
namespace {

// The Windows code a host sees for a failure of the output file.
uint32_t SystemErrorOf(const mp4::Error& error) {
  const uint32_t code = error.kind == mp4::ErrorKind::Io ? error.systemError : platform::kErrorInvalidData;
  platform::SetLastError(code);
  return code;
}

// Why a size leaves too little for the audio, in the terms the settings dialog uses.
std::string SizeTooSmallText(int32_t fitted, int32_t lowest, uint32_t channels, int32_t sampleRate) {
  char text[200];
  std::snprintf(text, sizeof text,
                "fit to size: the size leaves %.1f kbit/s for the audio, and the encoder library takes at "
                "least %.1f kbit/s for %u channel%s at %d Hz; a larger size fits",
                fitted / 1000.0, lowest / 1000.0, channels, channels == 1 ? "" : "s", sampleRate);
  return text;
}

// A run of steps that all go on after a failure reports the first one.
void KeepFirstError(mp4::Result<void>& kept, mp4::Result<void> next) {
  if (kept.ok()) kept = std::move(next);
}

}  // namespace

AacFileEncoder::AacFileEncoder(IPluginComponent* owner, const PcmFormat& sourceFormat,
                               const EncoderSettings& defaults)
    : ComponentWith(false), format(sourceFormat), owner_(owner) {
  liveToken_.emplace();
  if (owner_) owner_->AddRef();
  settings.ResetToDefaults();
  settings = defaults;
}

AacFileEncoder::AacFileEncoder() : ComponentWith(false), format{44100, 16, 2} { settings.ResetToDefaults(); }

AacFileEncoder::~AacFileEncoder() {
  GiveUpExport();
  if (owner_) owner_->Release();
}

void AacFileEncoder::GiveUpExport() {
  stream_.reset();
  output_.reset();
  writeFailure_.reset();
  input_ = {};
  bufferedBytes_ = 0;
}

bool AacFileEncoder::SetFileName(const char* path, IStatus** status) {
  if (!path || !platform::IsLocalFilePath(path)) {
    ReportError(status, kErrorNotLocalFile);
    return false;
  }
  return Guarded(status, false, [&] {
    outputPath_ = path;
    return true;
  });
}

bool AacFileEncoder::GetComponent(IPluginComponent** out) {
  if (!out) return false;
  *out = owner_;
  if (owner_) owner_->AddRef();
  return true;
}

static_assert(sizeof(EncoderSettings) == kSettingsRecordBytes);

bool AacFileEncoder::GetSettingsRecord(void* record, uint32_t bytes) {
  if (!record || bytes != sizeof settings) return false;
  std::memcpy(record, &settings, sizeof settings);
  return true;
}

bool AacFileEncoder::Open(IStatus** status) {
  ClearStatus(status);
  // A second Open gives back what the first one changed, finishing a running export first.
  Close(nullptr);
  savedChannels_ = format.channels;
  if (settings.downmix == 1) format.channels = 1;
  if (settings.sampleRate == 0) settings.sampleRate = static_cast<int32_t>(format.sampleRate);
  savedSampleRate_ = format.sampleRate;
  format.sampleRate = static_cast<uint32_t>(settings.sampleRate);
  // HE only at output rates of 24000 Hz and above.
  if (settings.sampleRate < 24000) settings.aacProfile = kProfileLc;
  format.bitsPerSample = std::max<uint32_t>(format.bitsPerSample, 16);
  prepared_ = true;
  return true;
}

bool AacFileEncoder::StartExport(IStatus** status) {
  settings.codecQualityAux = EncoderQualityFor(settings.codecQuality).codecQualityAux;
  // What a start that failed after opening the file left is given up: for an existing video
  // file that leaves the file as it was.
  output_.reset();
  // The path is kept as the host passed it; a file: URL is written at the file it names.
  const std::string filePath = platform::LocalFilePath(outputPath_.c_str()).value_or(outputPath_);
  auto opened = Mp4Output::Open(filePath, static_cast<uint32_t>(settings.sampleRate));
  if (!opened) {
    ReportSystemError(status, SystemErrorOf(opened.error()));
    return false;
  }
  output_ = std::move(*opened);
  configPending_ = true;
  framesEncoded_ = 0;

  // The frame shape is fixed for the whole export, whatever a dialog does to the settings.
  he_ = settings.aacProfile == kProfileHe;
  frameSamples_ = FrameSamplesFor(settings.aacProfile);
  channels_ = format.channels;
  sampleRate_ = static_cast<uint32_t>(settings.sampleRate);
  const size_t frameValues = static_cast<size_t>(frameSamples_) * channels_;
  // Priming and flushing run on the silence block, which holds up to 8 channels.
  if (channels_ == 0 || frameValues > silence_.size()) {
    ReportSystemError(status, kSystemErrorLibraryRefused);
    return false;
  }
  // The fitted rate stays within what the library takes for this format: above its highest
  // the file comes out smaller than the size; below its lowest no file fits the size.
  int32_t fitted = FitToSizeRate();
  if (fitted > 0) {
    const AacEncBitRates rates =
        AacEncConstantBitRates(settings.sampleRate, static_cast<int32_t>(channels_), settings.aacProfile);
    if (fitted < rates.lowest) {
      ReportSystemError(status, kSystemErrorLibraryRefused,
                        SizeTooSmallText(fitted, rates.lowest, channels_, settings.sampleRate));
      return false;
    }
    fitted = std::min(fitted, rates.highest);
  }
  if (!(stream_ = LibraryStream::Open(settings, channels_, status, fitted))) return false;
  const auto sampleCount = static_cast<int32_t>(frameValues);
  for (int i = 0; i < 2; ++i) stream_->EncodeFrame(silence_.data(), sampleCount, scratch_.data());
  stream_->ResetSbrHeaders();
  return true;
}

int32_t AacFileEncoder::FitToSizeRate() const {
  if (settings.fitToSize == 0 || settings.vbrMode != 0 || sourceLength_ == 0 || savedSampleRate_ == 0)
    return 0;
  FitRequest r;
  r.sampleRate = sampleRate_;
  r.sampleFrames = static_cast<uint64_t>(sourceLength_) * sampleRate_ / savedSampleRate_;
  r.frameSamples = static_cast<uint32_t>(frameSamples_);
  r.hint = settings.hintForStreaming == 1;
  for (const std::string* t : {&tags_.title, &tags_.artist, &tags_.album, &tags_.year, &tags_.genre})
    if (!t->empty()) {
      ++r.tags;
      r.tagBytes += t->size();
    }
  // Without the dialog's size, the one the record's rate stands for: 1 KB/s per 8 kbit/s.
  r.targetBytes = fitTargetBytes > 0 ? fitTargetBytes
                                     : static_cast<uint64_t>(std::max(settings.bitRate, 0)) * 128 *
                                           sourceLength_ / savedSampleRate_;
  return FitBitRate(r);
}

mp4::Result<void> AacFileEncoder::FrameStep(int16_t* frame, uint32_t defaultDuration) {
  mp4::Result<void> result;
  if (configPending_) {
    result = output_->SetConfiguration(he_, sampleRate_, channels_);
    configPending_ = false;
  }
  if (framesEncoded_ == 1) stream_->ResetSbrHeaders();
  const size_t values = FrameValues();
  if (channels_ == 6) ReorderSixChannels(frame, values);
  const uint32_t bytes = stream_->EncodeFrame(frame, static_cast<int32_t>(values), scratch_.data());
  ++framesEncoded_;
  if (const std::optional<uint32_t> duration = FrameDuration(framesEncoded_, he_, defaultDuration)) {
    KeepFirstError(result, output_->WriteFrame({scratch_.data(), bytes}, *duration));
  }
  return result;
}

bool AacFileEncoder::Write(const void* pcm, uint32_t bytes, uint32_t, IStatus** status) {
  if (!pcm || bytes == 0) {
    ReportError(status, kErrorBadArgument);
    return false;
  }
  ClearStatus(status);
  const bool wrote = Guarded(status, false, [&] {
    if (!stream_ && !StartExport(status)) return false;
    const size_t frameBytes = FrameValues() * 2;
    const size_t held = bufferedBytes_ + size_t{bytes};
    input_.resize((held + 1) / 2);
    std::memcpy(reinterpret_cast<uint8_t*>(input_.data()) + bufferedBytes_, pcm, bytes);
    bufferedBytes_ = held;

    // A full frame is held back until at least one more byte arrives.
    mp4::Result<void> written;
    size_t consumed = 0;  // in samples
    while (bufferedBytes_ > frameBytes) {
      KeepFirstError(written, FrameStep(input_.data() + consumed, static_cast<uint32_t>(frameSamples_)));
      consumed += frameBytes / 2;
      bufferedBytes_ -= frameBytes;
    }
    std::memmove(input_.data(), input_.data() + consumed, bufferedBytes_);
    input_.resize((bufferedBytes_ + 1) / 2);
    if (!written) {
      writeFailure_ = SystemErrorOf(written.error());
      ReportSystemError(status, *writeFailure_);
      return false;
    }
    return true;
  });
  // A started export whose Write ran out of memory has lost frames too.
  if (!wrote && stream_ && !writeFailure_) writeFailure_ = platform::kErrorNotEnoughMemory;
  return wrote;
}

mp4::Result<void> AacFileEncoder::FlushFrames() {
  mp4::Result<void> written;
  const FlushPlan plan = PlanFlush(static_cast<uint32_t>(bufferedBytes_), channels_, frameSamples_, he_);
  std::vector<int16_t> padded;
  for (int i = 0; i < plan.count; ++i) {
    const FlushStep& step = plan.steps[i];
    int16_t* frame = silence_.data();
    if (step.paddedFrame) {
      padded.assign(FrameValues(), 0);
      std::memcpy(padded.data(), input_.data(), bufferedBytes_);
      frame = padded.data();
    } else {
      silence_.fill(0);
    }
    KeepFirstError(written, FrameStep(frame, step.duration));
  }
  return written;
}

bool AacFileEncoder::Close(IStatus** status) {
  // Only a started export has frames to flush and a file to finish; an output left by a
  // failed start is given up as it is, and so is an export whose file lost frames.
  const bool started = stream_ != nullptr;
  mp4::Result<void> written;
  if (writeFailure_) {
    written = mp4::Error::Io(*writeFailure_, "a write of the export failed");
    output_.reset();
  }
  const bool ran = GuardedRun([&] {
    if (started && output_) written = FlushFrames();
    const std::string tool = started ? CodecToolText(stream_->LibraryPath()) : std::string();
    stream_.reset();
    if (started && output_) {
      KeepFirstError(
          written, output_->Finish({&tags_, tool, settings.hintForStreaming == 1, settings.exportAac == 1}));
    }
  });
  if (!ran)
    written = mp4::Error::Io(platform::kErrorNotEnoughMemory, "out of memory while finishing the export");
  GiveUpExport();
  if (prepared_) {
    format.channels = savedChannels_;
    format.sampleRate = savedSampleRate_;
    prepared_ = false;
  }
  if (!written) {
    ReportSystemError(status, SystemErrorOf(written.error()));
    return false;
  }
  return true;
}

PcmFormat* AacFileEncoder::GetFormat(PcmFormat* out) {
  if (out) *out = format;
  return out;
}

uint32_t AacFileEncoder::SetSourceLength(uint32_t frames) {
  sourceLength_ = frames;
  sourceSeconds =
      format.sampleRate ? static_cast<float>(static_cast<long double>(frames) / format.sampleRate) : 0.0f;
  return frames;
}

}  // namespace quarn
