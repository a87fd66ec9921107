/*
 * Builds the pieces a details dialog test needs and runs the dialog from start to finish.
 * ShowDetails opens a reader in the shared plug-in session, attaches the caller's extension, and
 * lets an automation client drive the dialog while the call is in progress. The extension hands
 * out controls it owns itself, and plain counters record references, so a test can check the
 * balance afterwards. The scratch folder, generated files, host object and session are
 * function-local statics, created on first use and shared by later callers.
 */
#include "tests/l10n/details_fixture.h"

#include <map>

#include "tests/common/oracle_tools.h"
#include "tests/common/plugin_fixture.h"
#include "ui/automation.h"

namespace details_test {

const std::string& ScratchDir() {
  static const mp4_test::TempDir scratch;
  static const std::string dir = scratch.path().string();
  return dir;
}

std::string MakeAacFile(const std::string& name, const std::string& title, const std::string& artist,
                        const std::string& album) {
  // The key is the name alone: a second call with the same name but other tags gets the first file
  // back with its old tags. A failure is stored too, as an empty path, so ffmpeg is not run again
  // for that name.
  static std::map<std::string, std::string> made;
  if (auto it = made.find(name); it != made.end()) return it->second;
  const std::string path = ScratchDir() + "/" + name;
  const bool ok = mp4_test::Run(
                      "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi "
                      "-i sine=frequency=440:sample_rate=44100:duration=0.5 -ac 2 -c:a aac -b:a 128k"
                      " -metadata title=" +
                      mp4_test::Quote(title) + " -metadata artist=" + mp4_test::Quote(artist) +
                      " -metadata album=" + mp4_test::Quote(album) + " " + mp4_test::Quote(path))
                      .status == 0;
  return made[name] = ok ? path : std::string();
}

int32_t TestControl::QueryInterface(const quarn::Guid* iid, void** out) {
  if (!out) return quarn::kInvalidPointer;
  *out = nullptr;
  if (!iid || !(*iid == quarn::IID_IUnknown)) return quarn::kNoInterface;
  *out = this;
  AddRef();
  return quarn::kOk;
}

// A negative count means the number of specs. With one spec and a count of 3, the dialog is told
// 3, and GetControl returns false for indexes 1 and 2.
TestExtension::TestExtension(std::vector<ControlSpec> specs, int32_t count)
    : count_(count < 0 ? static_cast<int32_t>(specs.size()) : count) {
  for (ControlSpec& spec : specs) controls_.push_back(std::make_unique<TestControl>(std::move(spec)));
}

int32_t TestExtension::QueryInterface(const quarn::Guid* iid, void** out) {
  if (!out) return quarn::kInvalidPointer;
  *out = nullptr;
  if (!iid || !(*iid == quarn::IID_IUnknown)) return quarn::kNoInterface;
  *out = this;
  AddRef();
  return quarn::kOk;
}

bool TestExtension::GetControl(int32_t index, quarn::IDetailsControl** out) {
  if (!out || index < 0 || static_cast<size_t>(index) >= controls_.size() ||
      controls_[static_cast<size_t>(index)]->Spec().fetchFails)
    return false;
  *out = controls_[static_cast<size_t>(index)].get();
  (*out)->AddRef();
  return true;
}

// Counters start at 0 and Release only decrements, so balanced use gives 0. A surplus Release on
// one object can hide a leak on another, because the counts are summed.
int32_t TestExtension::OutstandingRefs() const {
  int32_t total = refs;
  for (const auto& control : controls_) total += control->refs;
  return total;
}

host::HostObject& Host() {
  static host::HostObject object("Quarn", "Details Tests", 0x0409);
  return object;
}

host::Session* PluginSession() {
  // Kept to the end of the program, plug-in loaded: unloading it at exit would unload the
  // libraries it brought in (FFmpeg's and theirs), whose own allocations then look lost.
  static host::Session* session = [] {
    // Runs once, so a failed open is reported once and later calls return null silently.
    std::string error;
    auto s = host::Session::Open(plugin_test::PluginPath(), Host(), &error);
    if (!s) ADD_FAILURE() << "cannot open a session with " << plugin_test::PluginPath() << ": " << error;
    return s.release();
  }();
  return session;
}

bool ShowDetails(const std::string& path, quarn::IDetailsExtension* extension,
                 const std::function<void(ui::Dialog&, host::ReaderHandle&)>& opened,
                 const std::function<void(host::ReaderHandle&)>& before) {
  host::ReaderHandle reader;
  std::string error;
  if (!PluginSession()) return false;
  if (!reader.Create(*PluginSession(), path, &error)) {
    ADD_FAILURE() << "no reader for " << path << ": " << error;
    return false;
  }
  if (extension) reader.details->SetDetailsExtension(extension);
  if (before) before(reader);
  bool shown = false;
  {
    ui::automation::ScopedClient client({[&](ui::Dialog& dialog) {
                                           if (opened) opened(dialog, reader);
                                         },
                                         {}});
    shown = reader.details->ShowDetails(0);
  }
  // Detaches while the reader is still alive, since the extension belongs to the caller.
  reader.details->SetDetailsExtension(nullptr);
  return shown;
}

std::vector<std::string> CaptionTexts(const ui::Dialog& dialog) {
  std::vector<std::string> texts;
  if (!dialog.Root()) return texts;
  // Visits direct children of the root only, not nested windows.
  for (ui::Window* w : dialog.Root()->Children())
    if (w->Kind() == ui::ControlKind::Text) texts.push_back(w->Text());
  return texts;
}

}  // namespace details_test
