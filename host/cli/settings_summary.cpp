/*
 * Obtains encoder settings records and puts them into words. A record comes either from a live
 * encoder's interface or from the built-in defaults overlaid with registry values.
 * DescribeSettings words the choices that matter for one output, while DescribeRecord walks the
 * kFields table and prints the raw numbers.
 */
#include "host/cli/settings_summary.h"

#include "host/cli/aac_facts.h"
#include "host/cli/encoder_choices.h"
#include "host/session/host_object.h"
#include "host/cli/stored_defaults.h"
#include "res/dialogs/encoder_settings_ids.h"
#include "settings/settings_choices.h"

namespace host {
namespace {

namespace Dlg = res::encoder_settings;

// The fields in the record's order, for -v.
struct Field {
  const char* name;
  int32_t quarn::EncoderSettings::*field;
};
// DescribeRecord prints in this order, and a field missing from the table would be missing from
// its text.
constexpr Field kFields[] = {
    {"bitRate", &quarn::EncoderSettings::bitRate},
    {"reserved1", &quarn::EncoderSettings::reserved1},
    {"sampleRate", &quarn::EncoderSettings::sampleRate},
    {"vbrMode", &quarn::EncoderSettings::vbrMode},
    {"codecQuality", &quarn::EncoderSettings::codecQuality},
    {"aacProfile", &quarn::EncoderSettings::aacProfile},
    {"maxSampleRate", &quarn::EncoderSettings::maxSampleRate},
    {"bandwidth", &quarn::EncoderSettings::bandwidth},
    {"usePns", &quarn::EncoderSettings::usePns},
    {"hintForStreaming", &quarn::EncoderSettings::hintForStreaming},
    {"optimize", &quarn::EncoderSettings::optimize},
    {"downmix", &quarn::EncoderSettings::downmix},
    {"muxIntoVideo", &quarn::EncoderSettings::muxIntoVideo},
    {"codecQualityAux", &quarn::EncoderSettings::codecQualityAux},
    {"exportAac", &quarn::EncoderSettings::exportAac},
    {"fitToSize", &quarn::EncoderSettings::fitToSize},
};

}  // namespace

std::optional<quarn::EncoderSettings> SettingsRecordOf(const EncoderHandle& encoder) {
  quarn::EncoderSettings record{};
  // An encoder without a record interface and a call that reports failure both give an empty
  // result.
  if (!encoder.record || !encoder.record->GetSettingsRecord(&record, sizeof record)) return std::nullopt;
  return record;
}

quarn::EncoderSettings StoredDefaults(HostObject& host, const char* component) {
  quarn::EncoderSettings record{};
  record.ResetToDefaults();
  const std::string key = DefaultsKey(host, component);
  // The built-in defaults must be set first: ReadStoredValue leaves a field alone when it finds no
  // usable value, so the default stays in place.
  for (const StoredValue& v : kStoredValues) ReadStoredValue(key, v.name, &(record.*v.field));
  return record;
}

// The profile comes from `he` and the rate and channels from `format`, not from the record's own
// fields.
std::string DescribeSettings(const quarn::EncoderSettings& record, const quarn::PcmFormat& format, bool he) {
  std::string text = ProfileName(he);
  // Zero means a bit rate drives the encoder, and fitToSize then replaces the word CBR.
  if (record.vbrMode == 0) {
    text += record.fitToSize ? ", fit to size, " : ", CBR ";
    text += std::to_string(record.bitRate) + " kbit/s";
  } else {
    // Quality levels count from kVbrModeOfFirstQuality, so that mode is level 0 and takes the
    // first name in the list. A level outside the list is still printed, just without a name.
    const int32_t level = record.vbrMode - quarn::kVbrModeOfFirstQuality;
    text += ", VBR level " + std::to_string(level);
    const auto names = SettingsListItems(Dlg::kQualityList);
    if (level >= 0 && static_cast<size_t>(level) < names.size())
      text += " \"" + names[static_cast<size_t>(level)] + "\"";
  }
  text += ", " + std::to_string(format.sampleRate) + " Hz, " + std::to_string(format.channels) +
          (format.channels == 1 ? " channel" : " channels");
  // Zero or a negative bandwidth is worded as the encoder's own choice.
  text += record.bandwidth > 0 ? ", bandwidth " + std::to_string(record.bandwidth) + " Hz"
                               : ", bandwidth by the encoder";
  if (record.usePns == 1) text += ", PNS";
  if (record.hintForStreaming == 1) text += ", hint track";
  return text;
}

std::string DescribeRecord(const quarn::EncoderSettings& record) {
  std::string text;
  for (const Field& f : kFields) {
    // The space goes before every pair but the first, giving text such as "bitRate 128 reserved1
    // 0".
    if (!text.empty()) text += ' ';
    text.append(f.name).append(" ").append(std::to_string(record.*f.field));
  }
  return text;
}

}  // namespace host
