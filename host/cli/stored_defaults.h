// The defaults the plug-in stores when it exits: ten REG_DWORD values under HKEY_CURRENT_USER
// "Software\<vendor>\<product>\<component>\", the host's two registry texts and the export
// component's name. The host reads them through the registry as any program may (README lists
// the names), not through the plug-in's code.
#pragma once

#include <cstdint>
#include <string>

#include "settings/encoder_settings.h"

namespace host {

class HostObject;

/// A stored value and the field of the settings record it holds, in the order the plug-in
/// writes them.
struct StoredValue {
  const char* name;
  int32_t quarn::EncoderSettings::*field;
};
inline constexpr StoredValue kStoredValues[] = {
    {"DefBitRate", &quarn::EncoderSettings::bitRate},
    {"DefVbrMode", &quarn::EncoderSettings::vbrMode},
    {"DefCodecQuality", &quarn::EncoderSettings::codecQuality},
    {"DefAacProfile", &quarn::EncoderSettings::aacProfile},
    {"DefUsePNS", &quarn::EncoderSettings::usePns},
    {"DefHintForStreaming", &quarn::EncoderSettings::hintForStreaming},
    {"DefOptimize", &quarn::EncoderSettings::optimize},
    {"DefDownmix", &quarn::EncoderSettings::downmix},
    {"DefMuxIntoVideo", &quarn::EncoderSettings::muxIntoVideo},
    {"DefExportAAC", &quarn::EncoderSettings::exportAac},
};

/// "Software\vendor\product\component\": the key under HKEY_CURRENT_USER.
std::string DefaultsKey(HostObject& host, const char* component);

/// Reads one value of `key` as the plug-in does: data of up to four bytes is a little-endian
/// number (shorter data zero-extended). A missing key or value, or longer data, leaves `value`
/// as it was and returns false.
bool ReadStoredValue(const std::string& key, const char* name, int32_t* value);

}  // namespace host
