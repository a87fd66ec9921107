/*
 * Shares one identity between an object and the one that contains it: while an outer object is
 * set, the three public calls go to it, otherwise to the object's own non-delegating versions.
 */
#include "contract/component.h"

#include "platform/interlocked.h"

namespace quarn {

Component::~Component() = default;

int32_t Component::QueryInterface(const Guid* iid, void** out) {
  if (outer_) return outer_->QueryInterface(iid, out);
  return NonDelegatingQueryInterface(iid, out);
}

uint32_t Component::AddRef() {
  if (outer_) return outer_->AddRef();
  return NonDelegatingAddRef();
}

uint32_t Component::Release() {
  if (outer_) return outer_->Release();
  return NonDelegatingRelease();
}

bool Component::SetOuter(IUnknown* outer) {
  outer_ = outer;
  return true;
}

bool Component::GetOuter(IUnknown** out) {
  if (!out) return false;
  *out = outer_;
  // The caller must release this reference; without an outer object it gets null, and the call
  // still returns true.
  if (outer_) outer_->AddRef();
  return true;
}

uint32_t Component::NonDelegatingAddRef() {
  return static_cast<uint32_t>(platform::InterlockedIncrement(&refCount_));
}

uint32_t Component::NonDelegatingRelease() {
  const int32_t count = platform::InterlockedDecrement(&refCount_);
  // A static object stays alive at zero; any other deletes itself, so no member may be touched
  // afterwards.
  if (count == 0 && !IsStatic()) {
    delete this;
    return 0;
  }
  return static_cast<uint32_t>(count);
}

}  // namespace quarn
