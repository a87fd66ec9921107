// The status object: a reference-counted error report that a failing slot stores through
// its last argument. It carries either a plug-in error code or a system error value.
#pragma once

#include <cstdint>
#include <string>

#include "contract/interfaces.h"

namespace quarn {

class StatusObject final : public IStatus, public IStatusDetail {
 public:
  enum class Kind { ErrorCode, SystemError };
  StatusObject(Kind kind, uint32_t value, std::string message = {});

  int32_t QUARN_STDCALL QueryInterface(const Guid* iid, void** out) override;
  uint32_t QUARN_STDCALL AddRef() override;
  uint32_t QUARN_STDCALL Release() override;
  const char* QUARN_THISCALL GetMessage() override { return message_.c_str(); }
  uint32_t QUARN_THISCALL GetErrorCode() override { return errorCode_; }
  uint32_t QUARN_THISCALL GetSystemError() override { return systemError_; }
  uint32_t QUARN_THISCALL GetDetail() override { return detail_; }

 private:
  ~StatusObject() = default;
  int32_t refCount_ = 1;  // the receiver's reference
  uint32_t systemError_ = 0;
  uint32_t errorCode_ = 0;
  uint32_t detail_ = 0;  // IStatusDetail is offered only while this is non-zero
  std::string message_;
};

/// Stores a new status object carrying a plug-in error code through `out` (when given);
/// null when it cannot be allocated.
void ReportError(IStatus** out, uint32_t errorCode);
/// The same with a system error value (the thread's last error, or 0xFFFFFFFF), and a message
/// naming what failed when the code alone does not say it.
void ReportSystemError(IStatus** out, uint32_t systemError, std::string message = {});
/// Clears an out status pointer when it is given.
inline void ClearStatus(IStatus** out) {
  if (out) *out = nullptr;
}

}  // namespace quarn
