/*
 * Answers the plug-in's interface queries on the host object, adding a reference for each pointer
 * handed out.
 */
#include "host/session/host_object.h"

namespace host {

int32_t HostObject::QueryInterface(const quarn::Guid* iid, void** out) {
  if (!out) return quarn::kInvalidPointer;
  *out = nullptr;
  if (!iid) return quarn::kNoInterface;
  // IUnknown yields the same base pointer as Unknown(), so identity comparisons hold.
  if (*iid == quarn::IID_IUnknown || *iid == quarn::IID_IHostProductInfo)
    *out = static_cast<quarn::IHostProductInfo*>(this);
  else if (*iid == quarn::IID_IHostLanguage) *out = static_cast<quarn::IHostLanguage*>(this);
  if (!*out) return quarn::kNoInterface;
  AddRef();
  return quarn::kOk;
}

}  // namespace host
