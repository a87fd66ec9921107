#include "export/aac_file_encoder.h"

#include "export/library_stream.h"
#include "frame/status.h"

namespace quarn {

// Placeholder bodies until the export pipeline lands: the object is complete and safe to
// drive, but it writes nothing. (The output assembly needs mp4/'s writer.)
class Mp4Output {};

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
  if (owner_) owner_->Release();
}

bool AacFileEncoder::SetFileName(const char* path, IStatus**) {
  if (path) outputPath_ = path;
  return path != nullptr;
}

bool AacFileEncoder::GetComponent(IPluginComponent** out) {
  if (!out) return false;
  *out = owner_;
  if (owner_) owner_->AddRef();
  return true;
}

bool AacFileEncoder::Open(IStatus** status) {
  ClearStatus(status);
  return true;
}

bool AacFileEncoder::Close(IStatus**) { return true; }

bool AacFileEncoder::Write(const void* pcm, uint32_t bytes, uint32_t, IStatus** status) {
  if (!pcm || bytes == 0) {
    ReportError(status, kErrorBadArgument);
    return false;
  }
  ClearStatus(status);
  return false;
}

PcmFormat* AacFileEncoder::GetFormat(PcmFormat* out) {
  if (out) *out = format;
  return out;
}

uint32_t AacFileEncoder::SetSourceLength(uint32_t frames) {
  sourceLength_ = frames;
  sourceSeconds = format.sampleRate ? float(static_cast<long double>(frames) / format.sampleRate) : 0.0f;
  return frames;
}

}  // namespace quarn
