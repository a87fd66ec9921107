// What an export is made with, as quarn-host tells it: the settings record the encoder holds
// once the dialog is done (the plug-in's defaults when it did not run), in one line per
// output, and every field of it for -v.
#pragma once

#include <optional>
#include <string>

#include "contract/interfaces.h"
#include "host/session/encoder_handle.h"
#include "settings/encoder_settings.h"

namespace host {

class HostObject;

/// The settings record `encoder` holds, read through the plug-in's interface; nothing when
/// the plug-in does not hand it out.
std::optional<quarn::EncoderSettings> SettingsRecordOf(const EncoderHandle& encoder);

/// The defaults the plug-in starts an encoder from: the built-in record with the values the
/// registry stores under the host's key for `component`.
quarn::EncoderSettings StoredDefaults(HostObject& host, const char* component);

/// "LC, CBR 128 kbit/s, 44100 Hz, 2 channels, bandwidth 16000 Hz": the record with the format
/// the encoder asked for, and the profile the written file has (`he`).
std::string DescribeSettings(const quarn::EncoderSettings& record, const quarn::PcmFormat& format, bool he);
/// Every field of the record, one "name value" pair after another.
std::string DescribeRecord(const quarn::EncoderSettings& record);

}  // namespace host
