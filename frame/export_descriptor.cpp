#include "frame/export_descriptor.h"

#include <new>

namespace quarn {

void ExportDescriptor::OnInit(IUnknown*) {}

bool ExportDescriptor::Exit() { return true; }

bool ExportDescriptor::CreateEncoder(IAudioFile** encoder, const PcmFormat* format, IStatus** status) {
  ClearStatus(status);
  if (!encoder) return true;
  *encoder = nullptr;
  if (!format) return true;
  auto* created = new (std::nothrow) AacFileEncoder(AsPluginComponent(), *format, defaultEncoder_.settings);
  if (!created) return true;
  *encoder = static_cast<IAudioFile*>(created);
  (*encoder)->AddRef();
  return true;
}

}  // namespace quarn
