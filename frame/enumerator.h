// The component enumerator: the one primary object the host receives. It lists the import
// descriptor (index 0) and the export descriptor (index 1). Never destroyed by Release.
#pragma once

#include "contract/interfaces.h"

namespace quarn {

class ComponentEnumerator final : public IPluginComponent, public IComponentEnumerator {
 public:
  int32_t QUARN_STDCALL QueryInterface(const Guid* iid, void** out) override;
  uint32_t QUARN_STDCALL AddRef() override;
  uint32_t QUARN_STDCALL Release() override;

  const char* QUARN_THISCALL GetName() override { return "MP4 Enumerator"; }
  int32_t QUARN_THISCALL GetKind() override { return 2; }
  bool QUARN_THISCALL Init(IUnknown* host, IStatus** status) override;
  bool QUARN_THISCALL Exit() override { return true; }

  int32_t QUARN_THISCALL GetCount() override { return 2; }
  bool QUARN_THISCALL GetComponent(int32_t index, IPluginComponent** out) override;

  /// Read atomically: the host may be changing it on another thread.
  int32_t RefCount() const { return __atomic_load_n(&refCount_, __ATOMIC_SEQ_CST); }

 private:
  int32_t refCount_ = 0;
};

}  // namespace quarn
