// The host's own object, handed to every component's Init: it answers IHostProductInfo
// (the registry path of the defaults) and IHostLanguage (the user-interface language).
#pragma once

#include <string>

#include "contract/interfaces.h"

namespace host {

class HostObject final : public quarn::IHostProductInfo, public quarn::IHostLanguage {
 public:
  HostObject(std::string vendor = "Quarn", std::string product = "Quarn Host", uint32_t language = 0x0409)
      : vendor_(std::move(vendor)), product_(std::move(product)), language_(language) {}

  int32_t QUARN_STDCALL QueryInterface(const quarn::Guid* iid, void** out) override;
  uint32_t QUARN_STDCALL AddRef() override { return static_cast<uint32_t>(++refCount_); }
  uint32_t QUARN_STDCALL Release() override { return static_cast<uint32_t>(--refCount_); }

  const char* QUARN_THISCALL GetProductText3() override { return product_.c_str(); }
  const char* QUARN_THISCALL GetRegistryVendor() override { return vendor_.c_str(); }
  const char* QUARN_THISCALL GetProductText5() override { return product_.c_str(); }
  const char* QUARN_THISCALL GetRegistryProduct() override { return product_.c_str(); }

  uint32_t QUARN_THISCALL GetLanguageValue3() override { return language_; }
  uint32_t QUARN_THISCALL GetLanguage() override { return language_; }

  /// The object as the plug-in sees it (its identity pointer).
  quarn::IUnknown* Unknown() { return static_cast<quarn::IHostProductInfo*>(this); }
  void SetLanguage(uint32_t language) { language_ = language; }
  void SetProductTexts(std::string vendor, std::string product) {
    vendor_ = std::move(vendor);
    product_ = std::move(product);
  }
  /// References the plug-in holds right now (it must give back every one it takes).
  int32_t RefCount() const { return refCount_; }

 private:
  std::string vendor_;
  std::string product_;
  uint32_t language_;
  int32_t refCount_ = 0;
};

}  // namespace host
