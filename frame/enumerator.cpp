/*
 * Gives the host its way to the two static descriptors: QueryInterface selects one of this
 * object's two interfaces, and GetComponent maps an index to a descriptor. The count is atomic,
 * but reaching zero triggers nothing here.
 */
#include "frame/enumerator.h"

#include "contract/host_pointer.h"
#include "frame/plugin_objects.h"
#include "contract/status.h"
#include "platform/interlocked.h"

namespace quarn {

int32_t ComponentEnumerator::QueryInterface(const Guid* iid, void** out) {
  if (!out) return kInvalidPointer;
  *out = nullptr;
  if (!iid) return kNoInterface;
  // IUnknown and IPluginComponent yield the same pointer, so a host can compare identities.
  if (*iid == IID_IUnknown || *iid == IID_IPluginComponent) *out = static_cast<IPluginComponent*>(this);
  else if (*iid == IID_IComponentEnumerator) *out = static_cast<IComponentEnumerator*>(this);
  if (!*out) return kNoInterface;
  AddRef();
  return kOk;
}

uint32_t ComponentEnumerator::AddRef() {
  return static_cast<uint32_t>(platform::InterlockedIncrement(&refCount_));
}

uint32_t ComponentEnumerator::Release() {
  return static_cast<uint32_t>(platform::InterlockedDecrement(&refCount_));
}

bool ComponentEnumerator::Init(IUnknown* host, IStatus** status) {
  ClearStatus(status);
  SetHostPointer(host);
  return true;
}

bool ComponentEnumerator::GetComponent(int32_t index, IPluginComponent** out) {
  if (!out) return false;
  *out = nullptr;
  if (index == 0) *out = static_cast<IPluginComponent*>(&TheImportDescriptor());
  else if (index == 1) *out = static_cast<IPluginComponent*>(&TheExportDescriptor());
  // Index 2 or -1 ends here with a null output; on success the caller owes one Release.
  if (!*out) return false;
  (*out)->AddRef();
  return true;
}

}  // namespace quarn
