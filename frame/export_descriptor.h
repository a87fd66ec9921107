// The export descriptor (kind 4): describes the MPEG-4 AAC exporter, owns the default
// encoder settings, creates encoders and opens the settings dialog.
#pragma once

#include "frame/descriptor.h"

namespace quarn {

class ExportDescriptor final : public Descriptor<ExportDescriptor, IEncoderFactory, IDefaultsEditor> {
 public:
  int32_t QUARN_THISCALL GetKind() override { return 4; }
  bool QUARN_THISCALL Exit() override;

  bool QUARN_THISCALL ConfigureEncoders(IUnknown** encoders, int32_t count) override;
  bool QUARN_THISCALL CanConfigureEncoders() override { return true; }
  bool QUARN_THISCALL CreateEncoder(IAudioFile** encoder, const PcmFormat* format, IStatus** status) override;

  bool QUARN_THISCALL EditDefaults() override;

 protected:
  void OnInit(IUnknown* host) override;
};

}  // namespace quarn
