/*
 * Prints or edits the encoder defaults kept in the user registry hive. With --show, the values are
 * listed as text or JSON and the run ends there. Otherwise a trial write first proves that the
 * hive takes them, then the settings dialog runs, worked by the given choices or by the user, and
 * at the end each value is read back. The table kStoredValues drives the trial write, the listing
 * and the read-back, so all three cover the same values.
 */
#include <array>
#include <cstdio>
#include <iterator>
#include <vector>
#include <string>

#include "host/cli/commands.h"
#include "host/cli/encoder_choices.h"
#include "host/cli/json_text.h"
#include "host/cli/settings_summary.h"
#include "host/session/status_text.h"
#include "platform/last_error.h"
#include "platform/registry.h"
#include "host/cli/stored_defaults.h"
#include "res/dialogs/encoder_settings_ids.h"
#include "settings/settings_choices.h"

namespace host {
namespace {

namespace Dlg = res::encoder_settings;

// The leading space lets callers append the result directly. The index may come from a stored
// number, so one outside the list gives an empty string instead of a read past its end.
std::string Quoted(const std::vector<std::string>& items, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < items.size()
             ? " \"" + items[static_cast<size_t>(index)] + "\""
             : "";
}

// Only 1 counts as on; any other stored number, such as 2 or -1, reads as off.
std::string OnOff(int32_t v) { return v == 1 ? "on" : "off"; }

// What a stored value means to the plug-in, in the words of its settings dialog.
std::string Meaning(int32_t quarn::EncoderSettings::*field, int32_t v) {
  using S = quarn::EncoderSettings;
  // The member pointer itself selects the wording, so a field added to kStoredValues without a
  // branch here is listed with an empty meaning.
  if (field == &S::bitRate) return "kbit/s (constant bit rate and fit to size)";
  if (field == &S::vbrMode) {
    if (v == 0) return "constant bit rate";
    // Mode 0 is taken by constant bit rate, so levels are counted from kVbrModeOfFirstQuality: a
    // mode equal to it is level 0, the next one level 1.
    const int32_t level = v - quarn::kVbrModeOfFirstQuality;
    const std::string text =
        "quality " + std::to_string(level) + Quoted(SettingsListItems(Dlg::kQualityList), level);
    // A level outside the table is still printed as a number, but QualityLevelSetting is asked
    // only about levels from 0 to kQualityEntries - 1.
    return level >= 0 && level < quarn::kQualityEntries ? text + " (" + QualityLevelSetting(level) + ")"
                                                        : text;
  }
  if (field == &S::codecQuality)
    return "encoder quality" + Quoted(SettingsListItems(Dlg::kEncoderQualityList), v);
  if (field == &S::aacProfile) return v == quarn::kProfileHe ? "HE (High Efficiency)" : "LC (Low Complexity)";
  if (field == &S::usePns) return "perceptual noise substitution " + OnOff(v);
  if (field == &S::hintForStreaming) return "hint track " + OnOff(v);
  // Stored and reset by the dialog, read by no export step: every file is optimised.
  if (field == &S::optimize)
    return "stored only; no export reads it: every file is written optimised (index before the media) "
           "and ISMA compliant whatever it says";
  if (field == &S::downmix) return "downmix to mono " + OnOff(v);
  if (field == &S::muxIntoVideo) return "mix into existing video files " + OnOff(v);
  if (field == &S::exportAac) return "ADTS .aac file beside the MP4 " + OnOff(v);
  return "";
}

// Whether the ten values can be stored where the plug-in's Exit stores them, which reports
// nothing: the values in force now are written back as one batch, as Exit writes them. 0, or
// the system's error.
uint32_t ProbeStore(Session& s, HostObject& hostObject) {
  const quarn::EncoderSettings current = StoredDefaults(hostObject, s.Exporter()->GetName());
  platform::RegKey key{};
  const std::string path = DefaultsKey(hostObject, s.Exporter()->GetName());
  uint32_t status = platform::RegCreateKey(platform::Hive::CurrentUser, path.c_str(), &key);
  if (status != 0) return status;
  std::vector<std::array<uint8_t, 4>> bytes;
  std::vector<platform::RegValueWrite> batch;
  bytes.reserve(std::size(kStoredValues));
  for (const StoredValue& f : kStoredValues) {
    const auto v = static_cast<uint32_t>(current.*f.field);
    // The least significant byte goes first, as a REG_DWORD is laid out: 300 (hex 12C) becomes 2C
    // 01 00 00.
    bytes.push_back({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                     static_cast<uint8_t>(v >> 24)});
    // The batch holds a raw pointer into bytes. That stays valid only because the full capacity
    // was reserved before the loop; a reallocation here would leave the earlier entries dangling.
    batch.push_back({f.name, platform::REG_DWORD, bytes.back().data(), 4});
  }
  status = platform::RegSetValues(key, batch.data(), static_cast<uint32_t>(batch.size()));
  // The key is closed whether or not the write succeeded; the caller gets the status of the write.
  platform::RegCloseKey(key);
  return status;
}

// The stored defaults as the plug-in reads them: one line per persisted value with its
// meaning, and the built-in default where nothing is stored.
int ShowDefaults(Session& s, HostObject& hostObject, bool json) {
  // A missing key is a hive without stored defaults; any other failure is the hive's.
  const std::string key = DefaultsKey(hostObject, s.Exporter()->GetName());
  platform::RegKey handle{};
  const uint32_t opened =
      platform::RegOpenKey(platform::Hive::CurrentUser, key.c_str(), platform::KEY_READ, &handle);
  // The open is only a test of the hive: ReadStoredValue takes the key's path, not this handle.
  if (opened == 0) platform::RegCloseKey(handle);
  if (opened != 0 && opened != platform::kErrorFileNotFound) {
    std::fprintf(stderr, "quarn-host: the user registry hive cannot be read: %s\n",
                 SystemErrorText(opened).c_str());
    return 1;
  }
  quarn::EncoderSettings builtIn{};
  builtIn.ResetToDefaults();
  Json values = Json::array();
  if (!json) std::printf("HKEY_CURRENT_USER\\%s\n", key.c_str());
  for (const StoredValue& f : kStoredValues) {
    // The listing relies on ReadStoredValue leaving this default in place when it returns false,
    // since the value is then printed as the built-in one.
    int32_t value = builtIn.*f.field;
    const bool stored = ReadStoredValue(key, f.name, &value);
    if (json)
      values.push_back(
          {{"name", f.name}, {"value", value}, {"meaning", Meaning(f.field, value)}, {"stored", stored}});
    else
      std::printf("  %-20s %-6d %s%s\n", f.name, value, Meaning(f.field, value).c_str(),
                  stored ? "" : " (not stored: built-in default)");
  }
  if (json)
    std::printf("%s\n", DumpJson(Json{{"key", "HKEY_CURRENT_USER\\" + key}, {"values", values}}).c_str());
  return 0;
}

}  // namespace

// Returns 0 on success, 1 when something fails or the dialog is cancelled, and the usage error's
// status for bad arguments.
int RunDefaults(HostContext& context, const Args& args) {
  ArgReader reader("defaults", args);
  std::vector<Choice> choices;
  bool show = false, json = false;
  while (!reader.Done() && !reader.Failed()) {
    const std::string a = reader.Take();
    if (a == "--show") show = true;
    else if (a == "--json") json = true;
    else if (!ReadChoice(a, reader, choices)) reader.Fail("unknown option '" + a + "'");
  }
  if (reader.Failed()) return reader.Report();
  if (show && !choices.empty())
    return UsageError("defaults", "--show prints the defaults; it takes no choices");
  if (json && !show) return UsageError("defaults", "--json goes with --show");
  // With neither --show nor choices the user has to work the dialog, so a missing display ends the
  // run before a session is opened.
  if (choices.empty() && !show && !CheckDisplay("the settings dialog")) return 1;
  Session* s = context.OpenSession();
  if (!s) return 1;
  if (show) return ShowDefaults(*s, context.Host(), json);
  // Probing before the dialog means a hive that refuses writes is reported before the user has
  // entered anything.
  if (const uint32_t status = ProbeStore(*s, context.Host())) {
    std::fprintf(stderr, "quarn-host: the defaults cannot be stored in the user registry hive: %s\n",
                 SystemErrorText(status).c_str());
    return 1;
  }
  const DialogOutcome outcome = EditDefaultsWithDialog(*s, choices, choices.empty());
  // Notes alone do not end the run; a failure or an unconfirmed dialog does.
  for (const std::string& note : outcome.notes)
    std::fprintf(stderr, "quarn-host: the dialog said: %s\n", note.c_str());
  if (!outcome.failure.empty()) {
    std::fprintf(stderr, "quarn-host: %s; the defaults are unchanged\n", outcome.failure.c_str());
    return 1;
  }
  if (!outcome.confirmed) {
    std::fputs("quarn-host: the settings dialog was cancelled; the defaults are unchanged\n", stderr);
    return 1;
  }
  // Exit saves them and reports nothing: what it stored is read back.
  const std::string key = DefaultsKey(context.Host(), s->Exporter()->GetName());
  // The session is closed before the read-back because the plug-in saves on Exit. The key's path
  // is built earlier, while the session's exporter can still be asked for its name.
  context.CloseSession();
  quarn::EncoderSettings stored{};
  for (const StoredValue& f : kStoredValues) {
    // One unreadable value fails the whole command; the first such value is named and the rest are
    // not tried.
    if (!ReadStoredValue(key, f.name, &(stored.*f.field))) {
      std::fprintf(stderr, "quarn-host: the defaults were not stored (%s cannot be read back)\n", f.name);
      return 1;
    }
  }
  return 0;
}

}  // namespace host
