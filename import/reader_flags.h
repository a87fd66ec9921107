// The flags every reader reports; the import descriptor reports the same set for its readers.
#pragma once

#include <cstdint>

namespace quarn {

/// Bits 4-8, 12 and 18.
inline constexpr uint32_t kReaderFlags = 0x000411F0u;

}  // namespace quarn
