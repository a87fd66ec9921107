// The encoder-quality table: what `codecQuality` means to the encoder library, and the value
// the export start writes back into `codecQualityAux`.
#pragma once

#include <cstdint>

namespace quarn {

struct EncoderQualityRow {
  int32_t libraryQuality;   // argument 12 of aacStreamOpen32
  int32_t codecQualityAux;  // written into the settings at the export start
};

/// The row for `codecQuality`; a value outside 0 to 13 takes the nearest row.
const EncoderQualityRow& EncoderQualityFor(int32_t codecQuality);

}  // namespace quarn
