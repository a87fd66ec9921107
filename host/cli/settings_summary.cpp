#include "host/cli/settings_summary.h"

#include <algorithm>
#include <cstdlib>

#include "host/cli/aac_facts.h"
#include "host/cli/encoder_choices.h"
#include "host/session/host_object.h"
#include "host/cli/stored_defaults.h"
#include "res/dialogs/encoder_settings_ids.h"
#include "settings/settings_choices.h"
#include "ui/automation.h"

namespace host {
namespace {

namespace Dlg = res::encoder_settings;

bool Checked(int id) {
  const ui::Window* box = ui::automation::Find(id);
  return box && box->IsChecked();
}

int Selection(int id) {
  const ui::Window* list = ui::automation::Find(id);
  return list ? list->CurSel() : -1;
}

// The fields in the record's order, for -v.
struct Field {
  const char* name;
  int32_t quarn::EncoderSettings::*field;
};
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

std::optional<quarn::SettingsChoices> ReadDialogChoices() {
  if (!ui::automation::Find(Dlg::kProfileList)) return std::nullopt;
  quarn::SettingsChoices c;
  c.mode = Checked(Dlg::kConstantRadio)    ? quarn::SettingsMode::Constant
           : Checked(Dlg::kFitToSizeRadio) ? quarn::SettingsMode::FitToSize
                                           : quarn::SettingsMode::Variable;
  const int rate = Selection(Dlg::kBitRateList);
  if (rate >= 0 && static_cast<size_t>(rate) < quarn::kBitRateChoices.size())
    c.bitRate = quarn::kBitRateChoices[static_cast<size_t>(rate)];
  c.qualityEntry = Selection(Dlg::kQualityList);
  c.encoderQualityEntry = Selection(Dlg::kEncoderQualityList);
  c.highEfficiency = Selection(Dlg::kProfileList) == quarn::kHeProfileEntry;
  if (const ui::Window* size = ui::automation::Find(Dlg::kSizeEdit))
    c.sizeKilobytes = std::atoi(size->GetText(32).c_str());
  c.pns = Checked(Dlg::kPnsBox);
  c.hint = Checked(Dlg::kHintBox);
  c.mux = Checked(Dlg::kMixBox);
  c.exportAac = Checked(Dlg::kExportAacBox);
  c.downmix = Checked(Dlg::kDownmixBox);
  return c;
}

quarn::EncoderSettings StoredDefaults(HostObject& host, const char* component) {
  quarn::EncoderSettings record{};
  record.ResetToDefaults();
  const std::string key = DefaultsKey(host, component);
  for (const StoredValue& v : kStoredValues) ReadStoredValue(key, v.name, &(record.*v.field));
  return record;
}

std::string DescribeSettings(const quarn::EncoderSettings& record, const quarn::PcmFormat& format, bool he) {
  std::string text = ProfileName(he);
  if (record.vbrMode == 0) {
    text += record.fitToSize ? ", fit to size, " : ", CBR ";
    text += std::to_string(record.bitRate) + " kbit/s";
  } else {
    const int32_t level = record.vbrMode - quarn::kVbrModeOfFirstQuality;
    text += ", VBR level " + std::to_string(level);
    const auto names = SettingsListItems(Dlg::kQualityList);
    if (level >= 0 && static_cast<size_t>(level) < names.size())
      text += " \"" + names[static_cast<size_t>(level)] + "\"";
  }
  text += ", " + std::to_string(format.sampleRate) + " Hz, " + std::to_string(format.channels) +
          (format.channels == 1 ? " channel" : " channels");
  text += record.bandwidth > 0 ? ", bandwidth " + std::to_string(record.bandwidth) + " Hz"
                               : ", bandwidth by the encoder";
  if (record.usePns == 1) text += ", PNS";
  if (record.hintForStreaming == 1) text += ", hint track";
  return text;
}

std::string DescribeRecord(const quarn::EncoderSettings& record) {
  std::string text;
  for (const Field& f : kFields) {
    if (!text.empty()) text += ' ';
    text.append(f.name).append(" ").append(std::to_string(record.*f.field));
  }
  return text;
}

}  // namespace host
