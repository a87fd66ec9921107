// What an export is made with, as quarn-host tells it: the settings record the dialog derives
// from the choices it was driven with (or the stored defaults when it was not shown), in one
// line per output, and every field of it for -v.
#pragma once

#include <optional>
#include <string>

#include "contract/interfaces.h"
#include "settings/derive_settings.h"
#include "settings/encoder_settings.h"

namespace host {

class HostObject;

/// What the settings dialog's controls hold, read as its OK reads them; nothing when the
/// dialog is not open.
std::optional<quarn::SettingsChoices> ReadDialogChoices();

/// The defaults the plug-in starts an encoder from: the built-in record with the values the
/// registry stores under the host's key for `component`.
quarn::EncoderSettings StoredDefaults(HostObject& host, const char* component);

/// "LC, CBR 128 kbit/s, 44100 Hz, 2 channels, bandwidth 16000 Hz": the record with the format
/// the encoder asked for, and the profile the written file has (`he`).
std::string DescribeSettings(const quarn::EncoderSettings& record, const quarn::PcmFormat& format, bool he);
/// Every field of the record, one "name value" pair after another.
std::string DescribeRecord(const quarn::EncoderSettings& record);

}  // namespace host
