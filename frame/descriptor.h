// What the import and the export descriptor share: static aggregatable components with the
// same name, vendor and extension, told apart by their kind.
#pragma once

#include <new>

#include "contract/component.h"
#include "contract/host_pointer.h"
#include "contract/status.h"
#include "contract/guarded.h"

namespace quarn {

inline constexpr const char* kDescriptorName = "MPEG-4 Advanced Audio Coding (AAC)";
inline constexpr const char* kVendorName = "Vantor Software AG";
inline constexpr const char* kFileExtension = "mp4";

/// Tables in object order: IVendorInfo, IPluginComponent, Factory, IFileExtensionList, Tail...
template <class Derived, class Factory, class... Tail>
class Descriptor
    : public ComponentWith<Derived, IVendorInfo, IPluginComponent, Factory, IFileExtensionList, Tail...> {
 public:
  const char* QUARN_THISCALL GetVendor() override { return kVendorName; }
  bool QUARN_THISCALL HasVendorLogo() override { return false; }
  void QUARN_THISCALL ShowVendorInfo() override {}

  const char* QUARN_THISCALL GetName() override { return kDescriptorName; }
  bool QUARN_THISCALL Init(IUnknown* host, IStatus** status) override {
    ClearStatus(status);
    SetHostPointerIfEmpty(host);
    // Init never fails, and no exception may reach the host: what OnInit could not do stays undone.
    GuardedRun([&] { OnInit(host); });
    return true;
  }

  int32_t QUARN_THISCALL GetExtensionCount() override { return 1; }
  const char* QUARN_THISCALL GetExtension(int32_t index) override {
    return index == 0 ? kFileExtension : nullptr;
  }

  IPluginComponent* AsPluginComponent() { return static_cast<IPluginComponent*>(this); }

 protected:
  Descriptor()
      : ComponentWith<Derived, IVendorInfo, IPluginComponent, Factory, IFileExtensionList, Tail...>(true) {}
  /// Runs after the host pointer rule, with the Init argument.
  virtual void OnInit(IUnknown*) {}
};

}  // namespace quarn
