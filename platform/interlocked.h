// Interlocked 32-bit counters, as the binary interfaces' reference counts use them.
#pragma once

#include <cstdint>

#include "platform/api.h"

namespace platform {

// Adds one atomically; returns the value after the change.
QUARN_PLATFORM_API int32_t InterlockedIncrement(int32_t volatile* value);

// Subtracts one atomically; returns the value after the change.
QUARN_PLATFORM_API int32_t InterlockedDecrement(int32_t volatile* value);

}  // namespace platform
