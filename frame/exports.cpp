// The library's only two exported functions.
#include "contract/live_objects.h"
#include "frame/plugin_objects.h"

#define QUARN_EXPORT extern "C" __attribute__((visibility("default")))

QUARN_EXPORT bool QUARN_PLUGIN_GetPrimaryAudioObject(quarn::IPluginComponent** out) {
  if (!out) return false;
  auto& enumerator = quarn::TheEnumerator();
  *out = static_cast<quarn::IPluginComponent*>(&enumerator);
  enumerator.AddRef();
  return true;
}

QUARN_EXPORT int32_t QUARN_PLUGIN_ReadyToFinish() {
  const bool few = quarn::TheExportDescriptor().RefCount() <= 1 &&
                   quarn::TheImportDescriptor().RefCount() <= 1 && quarn::TheEnumerator().RefCount() <= 1;
  // A reader or encoder still alive runs code of this library: not ready, whatever the counts.
  return few && quarn::LiveObjectCount() == 0 ? 1 : 0;
}
