// The encoder options of encode and defaults (--preset, --bitrate, --vbr, ...): each is a
// choice made in the plug-in's settings dialog, which is driven through the automation
// interface, so the dialog's own rules derive the settings record.
#pragma once

#include <string>
#include <vector>

#include "host/cli/command_line.h"
#include "host/session/session.h"

namespace host {

struct Choice {
  enum class Kind { Preset, BitRate, Vbr, Profile, Size, Mono, Adts, Hint, MuxVideo };
  Kind kind;
  int value = 0;       // preset row, kbit/s, quality entry, 1 for HE, KB
  std::string option;  // as given, for messages
};

/// Reads an encoder option at the reader's position when `arg` is one: true when it was
/// (a bad value is recorded as a usage error in the reader).
bool ReadChoice(const std::string& arg, ArgReader& reader, std::vector<Choice>& choices);
/// Whether the choices ask for fit to size (--size).
bool AsksForFitToSize(const std::vector<Choice>& choices);
/// Whether the choices ask for the mix-into-video box.
bool AsksForMuxVideo(const std::vector<Choice>& choices);

/// The options text of encode, with the choices and tag options.
const char* EncodeDetails();

/// How the dialog ended.
struct DialogOutcome {
  bool confirmed = false;
  std::string failure;             // a choice the dialog did not take ("--size: ...")
  std::vector<std::string> notes;  // warnings the dialog showed while applying them
};

/// ConfigureEncoders over `encoders`. With choices the dialog is driven: the choices in order,
/// then OK. Without, the user answers it (interactive) or it is confirmed as it opens.
DialogOutcome ConfigureWithDialog(Session& s, std::vector<quarn::IUnknown*>& encoders,
                                  const std::vector<Choice>& choices, bool interactive);
/// EditDefaults, driven like ConfigureWithDialog.
DialogOutcome EditDefaultsWithDialog(Session& s, const std::vector<Choice>& choices, bool interactive);

/// The entries of a list of the settings dialog as its template gives them (the plug-in must
/// be loaded); empty when the template cannot be read.
std::vector<std::string> SettingsListItems(int controlId);

/// What quality level `level` (0 to 7) does with each profile: "LC variable, HE constant 35
/// kbit/s stereo" and the like.
std::string QualityLevelSetting(int level);

/// Prints the preset rows, the quality levels and the bit rates, with what each sets.
void PrintPresets();

}  // namespace host
