// The export descriptor (kind 4): describes the MPEG-4 AAC exporter, owns the default
// encoder settings, creates encoders and opens the settings dialog.
#pragma once

#include "export/aac_file_encoder.h"
#include "frame/descriptor.h"

namespace quarn {

class ExportDescriptor final : public Descriptor<ExportDescriptor, IEncoderFactory, IDefaultsEditor> {
 public:
  int32_t QUARN_THISCALL GetKind() override { return 4; }
  /// Saves the default settings through the stored host pointer.
  bool QUARN_THISCALL Exit() override;

  bool QUARN_THISCALL ConfigureEncoders(IUnknown** encoders, int32_t count) override;
  bool QUARN_THISCALL CanConfigureEncoders() override { return true; }
  /// A new encoder for `format`, starting from a copy of the default settings. Never fails
  /// with a status; a null encoder is the only sign that it could not be allocated.
  bool QUARN_THISCALL CreateEncoder(IAudioFile** encoder, const PcmFormat* format, IStatus** status) override;

  bool QUARN_THISCALL EditDefaults() override;

  /// The default encoder: its settings are the plug-in's defaults (loaded by Init, edited by
  /// EditDefaults, saved by Exit, copied by CreateEncoder). Never handed to the host.
  AacFileEncoder& DefaultEncoder() { return defaultEncoder_; }

 protected:
  /// Loads the default settings with the Init argument's IHostProductInfo.
  void OnInit(IUnknown* host) override;

 private:
  AacFileEncoder defaultEncoder_;
};

}  // namespace quarn
