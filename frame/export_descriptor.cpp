#include "frame/export_descriptor.h"

namespace quarn {

void ExportDescriptor::OnInit(IUnknown*) {}

bool ExportDescriptor::Exit() { return true; }

bool ExportDescriptor::CreateEncoder(IAudioFile** encoder, const PcmFormat*, IStatus** status) {
  ClearStatus(status);
  if (encoder) *encoder = nullptr;
  return false;
}

}  // namespace quarn
