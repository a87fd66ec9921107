// What the file details tests share: an MP4 file made by ffmpeg, a host session with the
// plug-in, a host extension that records what the dialog tells it, and a way to show the
// dialog of a reader with an automation client looking at it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "contract/interfaces.h"
#include "host/session/host_object.h"
#include "host/session/reader_handle.h"
#include "host/session/session.h"
#include "ui/dialog.h"

namespace details_test {

/// A scratch folder, removed with everything in it at the end of the test binary.
const std::string& ScratchDir();
/// A 44100 Hz stereo AAC file of half a second at 128 kbit/s with the given tags, made once
/// per name by ffmpeg; empty when ffmpeg fails.
std::string MakeAacFile(const std::string& name, const std::string& title, const std::string& artist,
                        const std::string& album);

/// One extra control a host offers.
struct ControlSpec {
  std::string className;
  std::string caption;
  int32_t number;
  bool fetchFails = false;  // GetControl refuses this index
};

class TestControl final : public quarn::IDetailsControl {
 public:
  explicit TestControl(ControlSpec spec) : spec_(std::move(spec)) {}
  int32_t QUARN_STDCALL QueryInterface(const quarn::Guid*, void** out) override;
  uint32_t QUARN_STDCALL AddRef() override { return static_cast<uint32_t>(++refs); }
  uint32_t QUARN_STDCALL Release() override { return static_cast<uint32_t>(--refs); }
  const char* QUARN_THISCALL GetClassName() override { return spec_.className.c_str(); }
  const char* QUARN_THISCALL GetCaption() override { return spec_.caption.c_str(); }
  int32_t QUARN_THISCALL GetControlNumber() override { return spec_.number; }
  const ControlSpec& Spec() const { return spec_; }
  int32_t refs = 0;

 private:
  ControlSpec spec_;
};

/// The host's extension: reports `count` controls (the specs beyond it are not asked for,
/// the missing ones cannot be fetched) and records what the dialog tells it.
class TestExtension final : public quarn::IDetailsExtension {
 public:
  TestExtension(std::vector<ControlSpec> specs, int32_t count = -1);
  int32_t QUARN_STDCALL QueryInterface(const quarn::Guid*, void** out) override;
  uint32_t QUARN_STDCALL AddRef() override { return static_cast<uint32_t>(++refs); }
  uint32_t QUARN_STDCALL Release() override { return static_cast<uint32_t>(--refs); }
  int32_t QUARN_THISCALL GetControlCount() override { return count_; }
  bool QUARN_THISCALL GetControl(int32_t index, quarn::IDetailsControl** out) override;
  void QUARN_THISCALL SetModified(bool modified) override { modifiedCalls.push_back(modified); }
  void QUARN_THISCALL OnControlCommand(int32_t number) override { commands.push_back(number); }

  /// References still held on the extension and its controls.
  int32_t OutstandingRefs() const;

  int32_t refs = 0;
  std::vector<bool> modifiedCalls;
  std::vector<int32_t> commands;

 private:
  std::vector<std::unique_ptr<TestControl>> controls_;
  int32_t count_;
};

/// The host's object; the language of its IHostLanguage can be changed at will.
host::HostObject& Host();
/// The host's session with build/aac.so, or null (a failure is reported) when it cannot open.
host::Session* PluginSession();

/// Shows the details dialog of a reader of `path` (made for the call), with `extension` set
/// when given; `opened` sees the dialog once it is initialised and may drive it. Returns
/// what ShowDetails returned; `before` runs on the reader before ShowDetails.
bool ShowDetails(const std::string& path, quarn::IDetailsExtension* extension,
                 const std::function<void(ui::Dialog&, host::ReaderHandle&)>& opened,
                 const std::function<void(host::ReaderHandle&)>& before = {});

/// The texts of the dialog's static captions, in template order.
std::vector<std::string> CaptionTexts(const ui::Dialog& dialog);

}  // namespace details_test
