// Interlocked 32-bit counters, as the binary interfaces' reference counts use them.
#pragma once

#include <cstdint>

namespace platform {

// Adds one atomically; returns the value after the change.
inline int32_t InterlockedIncrement(int32_t volatile* value) {
  return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}

// Subtracts one atomically; returns the value after the change.
inline int32_t InterlockedDecrement(int32_t volatile* value) {
  return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}

}  // namespace platform
