/*
 * Loads the default encoder settings at Init, copies them into new encoders and saves them at
 * Exit. Both transfers go through the host's IHostProductInfo, queried afresh each time and
 * released straight after use.
 */
#include "frame/export_descriptor.h"

#include <new>

#include "settings/settings_registry.h"

namespace quarn {

namespace {

// The host's IHostProductInfo with the reference the query added, or null.
IHostProductInfo* QueryProductInfo(IUnknown* host) {
  void* out = nullptr;
  if (!host || host->QueryInterface(&IHostProductInfo::kIid, &out) != kOk) return nullptr;
  return static_cast<IHostProductInfo*>(out);
}

}  // namespace

void ExportDescriptor::OnInit(IUnknown* host) {
  if (IHostProductInfo* info = QueryProductInfo(host)) {
    LoadDefaultSettings(*info, *AsPluginComponent(), defaultEncoder_.settings);
    info->Release();
  }
}

bool ExportDescriptor::Exit() {
  // Exit gets no host argument, so it relies on the pointer stored by Init; without the interface,
  // saving is skipped and the result is still true.
  if (IHostProductInfo* info = QueryProductInfo(HostPointer())) {
    SaveDefaultSettings(*info, *AsPluginComponent(), defaultEncoder_.settings);
    info->Release();
  }
  return true;
}

bool ExportDescriptor::CreateEncoder(IAudioFile** encoder, const PcmFormat* format, IStatus** status) {
  ClearStatus(status);
  if (!encoder) return true;
  *encoder = nullptr;
  if (!format) return true;
  // Nothrow turns a failed allocation of the object into null, leaving the output null.
  auto* created = new (std::nothrow) AacFileEncoder(AsPluginComponent(), *format, defaultEncoder_.settings);
  if (!created) return true;
  *encoder = static_cast<IAudioFile*>(created);
  (*encoder)->AddRef();
  return true;
}

}  // namespace quarn
