// The settings dialog's rules without the dialog: the choices it offers, the record OK derives
// from them for one source, a preset row as choices, and the size check of fit-to-size. A
// command line feeds the same choices and gets the same records.
#pragma once

#include <cstdint>

#include "settings/encoder_settings.h"
#include "settings/presets.h"

namespace quarn {

enum class SettingsMode { Constant, Variable, FitToSize };

/// What the settings dialog's controls hold at OK. List entries are indexes into the
/// dialog's lists, -1 for no selection.
struct SettingsChoices {
  SettingsMode mode = SettingsMode::Variable;
  int32_t bitRate = -1;          // kbit/s as the bit-rate list shows it; -1 none, 128 used outside 16..448
  int qualityEntry = -1;         // quality list (VBR level): entry i is vbrMode i + 3
  int encoderQualityEntry = -1;  // 0 Fast, 1 High: becomes codecQuality as it is
  bool highEfficiency = false;   // profile list on HE; granted only where the rules allow it
  int32_t sizeKilobytes = 0;     // fit-to-size target, turned into a bit rate over the total duration
  bool pns = false;
  bool hint = false;
  bool mux = false;        // mix into an existing video file
  bool exportAac = false;  // also the ADTS stream
  bool downmix = false;    // to mono; only for sources of more than one channel
};

/// What a record is derived for: the source's format, and the total duration of every source
/// the dialog edits at once (fit-to-size spreads the size over it; 0 leaves the bit rate).
struct SourceFacts {
  uint32_t channels;
  uint32_t sampleRate;
  double totalSeconds;
};

/// The record OK writes for one source: bit rate or size, mode, profile with its fall-back to
/// LC, the output sample rate, the limits and bandwidth of constant-rate LC, PNS (never with
/// HE) and the output boxes. Fields the dialog does not set are 0, `reserved1` is 1.
EncoderSettings DeriveSettings(const SettingsChoices& choices, const SourceFacts& source);

/// The choices the dialog shows when it opens on `record` alone (rates and entries without
/// list entry give no selection, as there).
SettingsChoices ChoicesFromSettings(const EncoderSettings& record, double totalSeconds);

/// Applies a preset row as the dialog's preset list does: mode, bit rate or quality entry,
/// profile, encoder quality High, PNS off. Row 0, the heading, changes nothing.
void ApplyPreset(const Preset& row, SettingsChoices& choices);

/// The size check of fit-to-size: a size whose rate over `totalSeconds` lies outside 2..56 KB
/// per second (the bit-rate list's bounds) is moved to the nearer bound.
struct SizeCheck {
  bool inBounds;
  int32_t low, high;  // the bounds in KB, for the warning
  int32_t kilobytes;  // the size to use: as given when in bounds, else the nearer bound
};
SizeCheck CheckSize(int32_t kilobytes, double totalSeconds);

/// The bytes of a fit-to-size `kilobytes` that fall to a source of `seconds` out of
/// `totalSeconds`: the exact size the bit rate was rounded up from. 0 without a total.
uint64_t SizeShareBytes(int32_t kilobytes, double seconds, double totalSeconds);

/// Whether `bitRate` is one of the bit-rate list's entries.
bool IsBitRateChoice(int32_t bitRate);

}  // namespace quarn
