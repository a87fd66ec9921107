// What an MP4 file's AAC track is, read from the file itself: the profile and the channel
// configuration of its AudioSpecificConfig, which the plug-in's interfaces do not report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace host {

struct AacFacts {
  bool he = false;                   // SBR signalled: HE, else LC
  uint8_t channelConfiguration = 0;  // 0: given by a program config element
};

/// The facts of the first sound track; nothing when the file or its configuration cannot be
/// read.
std::optional<AacFacts> ReadAacFacts(const std::string& path);

/// "LC" or "HE".
inline const char* ProfileName(bool he) { return he ? "HE" : "LC"; }

}  // namespace host
