/*
 * Builds reference-counted error reports and hands them out through a caller's pointer. An object
 * starts with a count of one, which belongs to the receiver, and the Release that brings the count
 * to zero deletes it.
 */
#include "contract/status.h"

#include <new>
#include <utility>

#include "platform/interlocked.h"

namespace quarn {

StatusObject::StatusObject(Kind kind, uint32_t value, std::string message) : message_(std::move(message)) {
  (kind == Kind::ErrorCode ? errorCode_ : systemError_) = value;
}

int32_t StatusObject::QueryInterface(const Guid* iid, void** out) {
  if (!out) return kInvalidPointer;
  *out = nullptr;
  if (!iid) return kNoInterface;
  // The two interface bases sit at different addresses, so the cast matters; IUnknown is answered
  // through IStatus, giving one identity pointer.
  if (*iid == IID_IUnknown || *iid == IID_IStatus) *out = static_cast<IStatus*>(this);
  else if (*iid == IID_IStatusDetail && detail_ != 0) *out = static_cast<IStatusDetail*>(this);
  if (!*out) return kNoInterface;
  AddRef();
  return kOk;
}

uint32_t StatusObject::AddRef() { return static_cast<uint32_t>(platform::InterlockedIncrement(&refCount_)); }

uint32_t StatusObject::Release() {
  const int32_t count = platform::InterlockedDecrement(&refCount_);
  if (count == 0) delete this;
  // Uses the local copy, since the object may already be gone here.
  return static_cast<uint32_t>(count);
}

static void Report(IStatus** out, StatusObject::Kind kind, uint32_t value, std::string message = {}) {
  if (!out) return;
  *out = new (std::nothrow) StatusObject(kind, value, std::move(message));
}

void ReportError(IStatus** out, uint32_t errorCode) { Report(out, StatusObject::Kind::ErrorCode, errorCode); }

void ReportSystemError(IStatus** out, uint32_t systemError, std::string message) {
  Report(out, StatusObject::Kind::SystemError, systemError, std::move(message));
}

}  // namespace quarn
