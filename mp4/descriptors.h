// Writing the object descriptors of `esds` and `iods` (ISO/IEC 14496-1).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "mp4/boxes.h"
#include "mp4/byte_writer.h"

namespace mp4 {

/// Appends a descriptor: tag, the shortest expandable length, payload.
void WriteDescriptor(ByteWriter& out, uint8_t tag, std::span<const uint8_t> payload);

/// What an `esds` written here holds.
struct EsdsFields {
  uint16_t esId = 0;
  uint8_t objectType = 0x40;
  uint8_t streamType = 5;  // audio
  uint32_t bufferSize = 0;
  uint32_t maxBitRate = 0;
  uint32_t averageBitRate = 0;
  std::optional<std::vector<uint8_t>> decoderSpecificInfo;
  std::vector<uint8_t> slConfig = {0x02};  // SLConfigDescriptor contents; predefined 2 in files
};
/// The ES descriptor with its decoder configuration and SL configuration.
std::vector<uint8_t> EsDescriptorBytes(const EsdsFields& f);
/// Body of an `esds` box (version, flags, ES descriptor).
std::vector<uint8_t> EsdsBody(const EsdsFields& f);
/// Body of an `iods` box.
std::vector<uint8_t> IodsBody(const InitialObjectDescriptor& d);

}  // namespace mp4
