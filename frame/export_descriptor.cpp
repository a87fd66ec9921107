/*
 * Carries the export defaults from the host's settings into the default encoder at Init, back at
 * Exit, and into encoders created in between.
 */
#include "frame/export_descriptor.h"

#include <new>

#include "settings/settings_registry.h"
#include "contract/ref.h"

namespace quarn {

void ExportDescriptor::OnInit(IUnknown* host) {
  if (const Ref<IHostProductInfo> info = QueryRef<IHostProductInfo>(host))
    LoadDefaultSettings(*info.get(), *AsPluginComponent(), defaultEncoder_.settings);
}

bool ExportDescriptor::Exit() {
  // A host without IHostProductInfo gets nothing saved, and Exit still returns true.
  if (const Ref<IHostProductInfo> info = QueryRef<IHostProductInfo>(HostPointer()))
    SaveDefaultSettings(*info.get(), *AsPluginComponent(), defaultEncoder_.settings);
  return true;
}

bool ExportDescriptor::CreateEncoder(IAudioFile** encoder, const PcmFormat* format, IStatus** status) {
  ClearStatus(status);
  if (!encoder) return true;
  *encoder = nullptr;
  if (!format) return true;
  // A failed allocation gives null here instead of an exception reaching the host; the reference
  // added below is the caller's to release.
  auto* created = new (std::nothrow) AacFileEncoder(AsPluginComponent(), *format, defaultEncoder_.settings);
  if (!created) return true;
  *encoder = static_cast<IAudioFile*>(created);
  (*encoder)->AddRef();
  return true;
}

}  // namespace quarn
