// Persistence of the default encoder settings: ten fields as REG_DWORD values under
// HKEY_CURRENT_USER "Software\<host slot 4>\<host slot 6>\<component name>\".
#pragma once

#include <cstdint>

#include "contract/interfaces.h"
#include "settings/encoder_settings.h"

namespace quarn {

// The persisted fields, in the order they are read and written.
struct PersistedField {
  const char* valueName;
  int32_t EncoderSettings::*field;
};
inline constexpr PersistedField kPersistedFields[] = {
    {"DefBitRate", &EncoderSettings::bitRate},
    {"DefVbrMode", &EncoderSettings::vbrMode},
    {"DefCodecQuality", &EncoderSettings::codecQuality},
    {"DefAacProfile", &EncoderSettings::aacProfile},
    {"DefUsePNS", &EncoderSettings::usePns},
    {"DefHintForStreaming", &EncoderSettings::hintForStreaming},
    {"DefOptimize", &EncoderSettings::optimize},
    {"DefDownmix", &EncoderSettings::downmix},
    {"DefMuxIntoVideo", &EncoderSettings::muxIntoVideo},
    {"DefExportAAC", &EncoderSettings::exportAac},
};

/// Reads one value of the key "Software\part1\part2\part3\part4" into `field`. Any stored
/// type whose data fits into four bytes is taken as a little-endian number (shorter data is
/// zero-extended); a missing key or value, or longer data, leaves the field as it was and
/// returns false. Null part1, part2, part3 or name is false; a null part4 is the empty text.
bool ReadSettingDword(const char* part1, const char* part2, const char* part3, const char* part4,
                      const char* valueName, int32_t* field);

/// Writes one REG_DWORD value, creating the key and its parents when needed.
bool WriteSettingDword(const char* part1, const char* part2, const char* part3, const char* part4,
                       const char* valueName, int32_t value);

/// Reads the ten persisted fields into `settings`; fields without a stored value keep theirs.
/// The path texts are fetched again for every value: component name, host slot 6, slot 4.
void LoadDefaultSettings(IHostProductInfo& host, IPluginComponent& component, EncoderSettings& settings);

/// Writes the ten persisted fields as one batch (platform::RegSetValues), so that saves
/// running at once leave one whole set behind.
void SaveDefaultSettings(IHostProductInfo& host, IPluginComponent& component,
                         const EncoderSettings& settings);

}  // namespace quarn
