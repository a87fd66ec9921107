/*
 * Turns encoder options on the command line into choices, then plays them into the plug-in's
 * settings dialog instead of computing a settings record here. ReadChoice matches an argument
 * against the option table and queues a Choice; RunDialog later installs an automation client and
 * starts the call that opens the dialog. While that call runs, the client applies the queue in
 * order and presses Enter, or presses Escape at the first choice that fails. The remaining
 * functions produce the help text and the preset listing from the same tables, so what is printed
 * matches what is accepted.
 */
#include "host/cli/encoder_choices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "aacenc/vbr_levels.h"
#include "res/dialogs/encoder_settings_ids.h"
#include "settings/presets.h"
#include "settings/settings_choices.h"
#include "ui/automation.h"
#include "ui/dialog_template.h"
#include "host/cli/tag_options.h"

namespace host {
namespace {

namespace Dlg = res::encoder_settings;
using Kind = Choice::Kind;

// One row serves both parsing and help. A new kind also needs a case in Apply and, when it takes a
// value, one in ReadValue.
struct ChoiceOption {
  const char* option;
  const char* valueName;  // null for a switch
  Kind kind;
  const char* help;
};

// Row order is the order of the help text only; the order in which choices are applied comes from
// the command line.
constexpr ChoiceOption kChoiceOptions[] = {
    {"--preset", "N", Kind::Preset, "a row of the preset list (--list-presets shows them)"},
    {"--bitrate", "KBPS", Kind::BitRate, "constant bit rate, an entry of the dialog's list (--list-presets)"},
    {"--vbr", "LEVEL", Kind::Vbr,
     "quality LEVEL, 0 (lowest) to 7: a variable bit rate, or for some levels a constant one "
     "(--list-presets)"},
    {"--profile", "lc|he", Kind::Profile, "AAC profile; HE where the dialog allows it, else LC"},
    {"--size", "MB", Kind::Size,
     "fit to size: the constant bit rate whose file fills at most MB megabytes "
     "(1 MB = 1,048,576 bytes = 1024 of the dialog's KB)"},
    {"--mono", nullptr, Kind::Mono, "downmix to mono"},
    {"--adts", nullptr, Kind::Adts, "also write the AAC track as an ADTS .aac file beside the MP4"},
    {"--hint", nullptr, Kind::Hint, "add a hint track for streaming servers"},
    {"--mux-video", nullptr, Kind::MuxVideo, "add the audio to an existing video .mp4 file"},
};

constexpr int kKilobytesPerMegabyte = 1024;
constexpr int kQualityLevels = 8;

// Converts the text to the number Apply will use, which is not always the number typed: a list
// position for --bitrate and --profile, kilobytes for --size. On bad text it records the usage
// error in the reader and returns false, and the caller then drops the choice.
bool ReadValue(const ChoiceOption& o, const std::string& text, ArgReader& reader, Choice& c) {
  switch (o.kind) {
    case Kind::Preset: {
      // Row 0 of the table is not offered, so the lowest row is 1 and the highest is the table
      // size minus one. The row number doubles as the position in the dialog's preset list.
      const auto row = ParseNumber(text, 1, static_cast<int64_t>(std::size(quarn::kPresets)) - 1);
      if (!row)
        reader.Fail("--preset takes a row from 1 to " + std::to_string(std::size(quarn::kPresets) - 1));
      c.value = static_cast<int>(row.value_or(0));
      return static_cast<bool>(row);
    }
    case Kind::BitRate: {
      // The range here is only a coarse filter; the search in the table decides which rates are
      // accepted.
      const auto rate = ParseNumber(text, 0, 100000);
      const auto* entry =
          std::find(quarn::kBitRateChoices.begin(), quarn::kBitRateChoices.end(), rate.value_or(-1));
      if (entry == quarn::kBitRateChoices.end()) {
        std::string list;
        for (int32_t r : quarn::kBitRateChoices) list.append(" ").append(std::to_string(r));
        reader.Fail("--bitrate takes one of the dialog's rates (kbit/s):" + list);
        return false;
      }
      // Stores the position in the table, not the rate, because Apply selects a list entry by
      // index. The dialog's list therefore has to keep the order of kBitRateChoices.
      c.value = static_cast<int>(entry - quarn::kBitRateChoices.begin());
      return true;
    }
    case Kind::Vbr: {
      const auto level = ParseNumber(text, 0, kQualityLevels - 1);
      if (!level) reader.Fail("--vbr takes a quality level from 0 to " + std::to_string(kQualityLevels - 1));
      c.value = static_cast<int>(level.value_or(0));
      return static_cast<bool>(level);
    }
    case Kind::Profile:
      if (text != "lc" && text != "he") {
        reader.Fail("--profile takes lc or he");
        return false;
      }
      c.value = text == "he" ? quarn::kHeProfileEntry : 0;
      return true;
    case Kind::Size: {
      char* end = nullptr;
      const double mb = std::strtod(text.c_str(), &end);
      // The whole text must be a number, so "4.5MB" is refused. Writing the test as !(mb > 0) also
      // catches NaN, which compares false with everything, and the upper limit keeps the
      // conversion below within an int: 1e6 * 1024 = 1,024,000,000.
      if (text.empty() || *end || !(mb > 0) || mb > 1e6) {
        reader.Fail("--size takes a size in megabytes, such as 4.5");
        return false;
      }
      // The dialog's edit takes whole kilobytes, so 4.5 becomes 4608.
      c.value = static_cast<int>(std::lround(mb * kKilobytesPerMegabyte));
      return true;
    }
    default: return true;
  }
}

// A user's tick of a check box: a click when it is not ticked yet.
bool Tick(int id) {
  // A box that is already ticked is left alone, so repeating a switch does not clear it again. A
  // box that cannot be found counts as a failure.
  ui::Window* box = ui::automation::Find(id);
  return box && (box->IsChecked() || ui::automation::Click(box));
}

// Makes one choice in the open settings dialog, as a user would; false when the dialog does
// not offer it.
bool Apply(const Choice& c) {
  namespace a = ui::automation;
  switch (c.kind) {
    case Kind::Preset: return a::Select(a::Find(Dlg::kPresetList), c.value);
    case Kind::BitRate:
      // The radio button comes first, and a click that fails leaves the list untouched and makes
      // the whole choice fail.
      return a::Click(a::Find(Dlg::kConstantRadio)) && a::Select(a::Find(Dlg::kBitRateList), c.value);
    case Kind::Vbr:
      return a::Click(a::Find(Dlg::kVariableRadio)) && a::Select(a::Find(Dlg::kQualityList), c.value);
    case Kind::Profile: return a::Select(a::Find(Dlg::kProfileList), c.value);
    case Kind::Size:
      // Typing leaves the focus in the edit: OK checks the size against the bounds then.
      return a::Click(a::Find(Dlg::kFitToSizeRadio)) &&
             a::Type(a::Find(Dlg::kSizeEdit), std::to_string(c.value));
    case Kind::Mono: {
      // A mono source has no downmix to offer: the box is disabled and there is nothing to do.
      ui::Window* box = a::Find(Dlg::kDownmixBox);
      return box && (!box->IsEnabled() || Tick(Dlg::kDownmixBox));
    }
    case Kind::Adts: return Tick(Dlg::kExportAacBox);
    case Kind::Hint: return Tick(Dlg::kHintBox);
    case Kind::MuxVideo: return Tick(Dlg::kMixBox);
  }
  // Reached only by a value outside the enum. Leaving out a default label lets the compiler warn
  // when a new kind has no case.
  return false;
}

std::string WhyRefused(const Choice& c) {
  if (c.kind == Kind::Size)
    return c.option + ": fit to size needs the length of the sources, which is not known";
  return c.option + ": the settings dialog does not offer it here";
}

// Installs the client that answers the settings dialog when it is not left to the user.
ui::automation::Client DriverFor(const std::vector<Choice>& choices, DialogOutcome& outcome) {
  // Both callbacks hold references to the caller's choices and outcome, so these must outlive the
  // client.
  ui::automation::Client client;
  client.dialogOpened = [&choices, &outcome](ui::Dialog& dialog) {
    // Another dialog opened meanwhile is neither filled in nor closed here.
    if (dialog.TemplateId() != Dlg::kTemplateId) return;
    for (const Choice& c : choices) {
      if (!Apply(c)) {
        // The first refusal cancels the dialog, so an export is not set up with only some of the
        // requested options. Later choices are not tried.
        outcome.failure = WhyRefused(c);
        ui::automation::PressEscape(dialog);
        return;
      }
    }
    // With an empty list the loop does nothing and the dialog is confirmed as it opened, which is
    // how a run without options takes the stored settings.
    ui::automation::PressEnter(dialog);
  };
  // A warning shown while applying a choice is acknowledged, as a user would, and passed on.
  client.messageBox = [&outcome](const ui::automation::MessageBoxInfo& box) {
    // Notes are collected even when a later choice fails, so the caller can show them along with
    // the failure.
    outcome.notes.push_back(box.text);
    return 1;
  };
  return client;
}

// Runs the call that opens the dialog, with or without a driver. The callbacks fire inside run(),
// so the client has to be installed before it and the outcome is complete once it returns.
template <class Run>
DialogOutcome RunDialog(const std::vector<Choice>& choices, bool interactive, Run run) {
  DialogOutcome outcome;
  // Only an interactive run without choices is left to the user; as soon as there is a choice, the
  // dialog is driven and confirmed even if interactive is set.
  if (interactive && choices.empty()) {
    outcome.confirmed = run();
    return outcome;
  }
  ui::automation::ScopedClient driver(DriverFor(choices, outcome));
  outcome.confirmed = run();
  return outcome;
}

// What a quality level does: the encoder's variable mode, or the constant stereo rate it
// was calibrated to.
std::string LevelSetting(bool he, int level) {
  const aacenc::VbrLevel& l = aacenc::VbrLevelFor(he, level);
  if (l.encoderMode != 0) return "variable";
  // Doubling before dividing keeps the half kilobits: 17500 per channel gives 35, whereas dividing
  // first would give 34.
  return "constant " + std::to_string(2 * l.bitRatePerChannel / 1000) + " kbit/s stereo";
}

// Describes a preset from its table entry, without opening the dialog. Names read from the dialog
// template are added where available; if the template could not be read, the level's number still
// appears.
std::string PresetSetting(const quarn::Preset& p, const std::vector<std::string>& qualities) {
  std::string text;
  if (p.mode == quarn::Preset::Mode::Constant) {
    text =
        "constant " + std::to_string(quarn::kBitRateChoices[static_cast<size_t>(p.bitRateEntry)]) + " kbit/s";
  } else {
    text = "quality " + std::to_string(p.qualityEntry);
    // The cast turns a negative entry into a huge index, so this one comparison guards both ends.
    if (static_cast<size_t>(p.qualityEntry) < qualities.size())
      text += " \"" + qualities[static_cast<size_t>(p.qualityEntry)] + "\"";
    text += " (" + LevelSetting(p.profileEntry == quarn::kHeProfileEntry, p.qualityEntry) + ")";
  }
  text += p.profileEntry == quarn::kHeProfileEntry ? ", HE" : ", LC";
  const auto encoderQualities = SettingsListItems(Dlg::kEncoderQualityList);
  if (static_cast<size_t>(quarn::kPresetEncoderQualityEntry) < encoderQualities.size())
    text += ", encoder quality " + encoderQualities[static_cast<size_t>(quarn::kPresetEncoderQualityEntry)];
  return text + ", PNS off";
}

}  // namespace

// The return value says whether the argument was an encoder option, not whether its value was
// good: a missing or bad value also gives true, with nothing added to choices.
bool ReadChoice(const std::string& arg, ArgReader& reader, std::vector<Choice>& choices) {
  for (const ChoiceOption& o : kChoiceOptions) {
    if (arg != o.option) continue;
    // Switches keep the value 1; for the others ReadValue overwrites it.
    Choice c{o.kind, 1, arg};
    if (o.valueName) {
      const auto text = reader.Value(arg);
      if (!text || !ReadValue(o, *text, reader, c)) return true;
    }
    choices.push_back(c);
    return true;
  }
  return false;
}

bool AsksForFitToSize(const std::vector<Choice>& choices) {
  return std::any_of(choices.begin(), choices.end(), [](const Choice& c) { return c.kind == Kind::Size; });
}

bool AsksForMuxVideo(const std::vector<Choice>& choices) {
  return std::any_of(choices.begin(), choices.end(),
                     [](const Choice& c) { return c.kind == Kind::MuxVideo; });
}

const char* EncodeDetails() {
  // Built on the first call and kept for the life of the program, so the returned pointer stays
  // valid.
  static const std::string text = [] {
    std::string t =
        "  -o OUT.mp4       the output of one input\n"
        "  -d OUTDIR        write OUTDIR/NAME.mp4 for each input (OUTDIR is created)\n"
        "  -y               replace outputs that exist\n"
        "  -n               skip inputs whose output exists, quietly\n"
        "  --add-track      with --mux-video: also add to a video that holds AAC audio\n"
        "  --jobs N         encode N inputs at a time (default: one per processor)\n"
        "  --rate HZ        hand the encoder the source resampled to HZ\n"
        "  --settings       show the settings dialog (needs a display)\n"
        "  --list-presets   print the preset rows, quality levels and bit rates\n"
        "  --lossy-tags     store tags that the code page cannot hold with '?' in their place\n"
        "  --force-name     write the MP4 file under a name that ends otherwise (.wav)\n"
        "  -q, --quiet      print errors only\n"
        "  -v, --verbose    also the whole settings record of each output\n";
    for (const ChoiceOption& o : kChoiceOptions) {
      // A line has to fit in 159 characters including its newline; snprintf would cut a longer one
      // and lose the line break. With a name of up to 16 characters that leaves 139 for the help
      // text.
      char line[160];
      const std::string name = std::string(o.option) + (o.valueName ? std::string(" ") + o.valueName : "");
      std::snprintf(line, sizeof line, "  %-16s %s\n", name.c_str(), o.help);
      t += line;
    }
    t += "  the encoder options apply left to right, as made in the settings dialog; without\n"
         "  any, one input is encoded with the stored defaults\n";
    for (const TagOption& o : kTagOptions) {
      char line[160];
      const std::string name = std::string(o.option) + " " + o.valueName;
      std::snprintf(line, sizeof line, "  %-16s the %s tag (instead of the input file's)\n", name.c_str(),
                    o.option + 2);
      // The tag is named by its option without the two leading dashes.
      t += line;
    }
    return t;
  }();
  return text.c_str();
}

DialogOutcome ConfigureWithDialog(Session& s, std::vector<quarn::IUnknown*>& encoders,
                                  const std::vector<Choice>& choices, bool interactive) {
  return RunDialog(choices, interactive, [&] {
    return s.EncoderFactory()->ConfigureEncoders(encoders.data(), static_cast<int32_t>(encoders.size()));
  });
}

DialogOutcome EditDefaultsWithDialog(Session& s, const std::vector<Choice>& choices, bool interactive) {
  auto editor = QueryRef<quarn::IDefaultsEditor>(s.Exporter());
  // Without the interface no dialog is opened, and the outcome comes back unconfirmed with the
  // reason in failure.
  if (!editor) return DialogOutcome{false, "the plug-in offers no defaults editor", {}};
  return RunDialog(choices, interactive, [&] { return editor->EditDefaults(); });
}

// Reads the template anew on each call. An id that is not in the template gives an empty list too,
// so callers check the size before indexing.
std::vector<std::string> SettingsListItems(int controlId) {
  const auto tmpl = ui::LoadDialogTemplate("aac.dll", Dlg::kTemplateId);
  if (!tmpl) return {};
  for (const auto& control : tmpl->controls)
    if (control.id == controlId) return control.items;
  return {};
}

std::string QualityLevelSetting(int level) {
  return "LC " + LevelSetting(false, level) + ", HE " + LevelSetting(true, level);
}

void PrintPresets() {
  const auto qualities = SettingsListItems(Dlg::kQualityList);
  std::printf("preset rows (--preset N):\n");
  // Starts at 1 to match the rows --preset accepts.
  for (size_t row = 1; row < std::size(quarn::kPresets); ++row) {
    const quarn::Preset& p = quarn::kPresets[row];
    std::printf("  %2zu  %-52s %s\n", row, p.text, PresetSetting(p, qualities).c_str());
  }
  std::printf("quality levels (--vbr LEVEL):\n");
  // The level numbers are positions in the template's list; if that could not be read, only the
  // heading is printed.
  for (size_t i = 0; i < qualities.size(); ++i) {
    const int level = static_cast<int>(i);
    std::printf("  %2zu  %-24s %s\n", i, qualities[i].c_str(), QualityLevelSetting(level).c_str());
  }
  std::printf("bit rates (--bitrate KBPS):");
  for (int32_t r : quarn::kBitRateChoices) std::printf(" %d", r);
  std::printf("\n");
}

}  // namespace host
