// Running the plug-in's settings dialog from the host: for the user (a real window), or
// driven through the automation interface (pick a preset row and press OK).
#pragma once

#include <vector>

#include "host/session.h"

namespace host {

/// The settings dialog's preset list and its OK button.
inline constexpr int kPresetListId = 5041;
inline constexpr int kSettingsTemplateId = 5000;

/// ConfigureEncoders over `encoders`. With `presetRow` > 0 the dialog is driven: that preset
/// row, then OK. Otherwise the user answers it (interactive) or, several encoders without a
/// preset, it is confirmed as it opens. True when the dialog ended with OK.
bool ConfigureWithDialog(Session& s, std::vector<quarn::IUnknown*>& encoders, int presetRow, bool interactive);

/// EditDefaults, driven like ConfigureWithDialog.
bool EditDefaultsWithDialog(Session& s, int presetRow, bool interactive);

}  // namespace host
