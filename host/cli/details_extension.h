// The host's extension of the file details dialog: two buttons of its own, "Copy path"
// (puts the file's path on the clipboard) and "Open folder" (opens the containing folder).
#pragma once

#include <string>
#include <vector>

#include "contract/interfaces.h"

namespace host {

class DetailsButton final : public quarn::IDetailsControl {
 public:
  DetailsButton(std::string caption, int32_t number) : caption_(std::move(caption)), number_(number) {}
  int32_t QUARN_STDCALL QueryInterface(const quarn::Guid* iid, void** out) override;
  uint32_t QUARN_STDCALL AddRef() override { return static_cast<uint32_t>(++refCount_); }
  uint32_t QUARN_STDCALL Release() override { return static_cast<uint32_t>(--refCount_); }
  const char* QUARN_THISCALL GetClassName() override { return "BUTTON"; }
  const char* QUARN_THISCALL GetCaption() override { return caption_.c_str(); }
  int32_t QUARN_THISCALL GetControlNumber() override { return number_; }

 private:
  std::string caption_;
  int32_t number_;
  int32_t refCount_ = 0;
};

class DetailsExtension final : public quarn::IDetailsExtension {
 public:
  explicit DetailsExtension(std::string path);
  int32_t QUARN_STDCALL QueryInterface(const quarn::Guid* iid, void** out) override;
  uint32_t QUARN_STDCALL AddRef() override { return static_cast<uint32_t>(++refCount_); }
  uint32_t QUARN_STDCALL Release() override { return static_cast<uint32_t>(--refCount_); }
  int32_t QUARN_THISCALL GetControlCount() override { return static_cast<int32_t>(buttons_.size()); }
  bool QUARN_THISCALL GetControl(int32_t index, quarn::IDetailsControl** out) override;
  void QUARN_THISCALL SetModified(bool modified) override { modified_ = modified; }
  void QUARN_THISCALL OnControlCommand(int32_t number) override;

  bool Modified() const { return modified_; }
  /// What the last command did, for the caller to report.
  const std::string& LastAction() const { return lastAction_; }

 private:
  std::string path_;
  std::vector<DetailsButton> buttons_;
  bool modified_ = false;
  int32_t refCount_ = 0;
  std::string lastAction_;
};

}  // namespace host
