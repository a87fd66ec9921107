/*
 * Forwards to the Windows intrinsics, which already return the updated count.
 */
#include "platform/interlocked.h"

#include "platform/win32.h"

namespace platform {

// The pointer casts below need both types equally wide.
static_assert(sizeof(LONG) == sizeof(int32_t));

int32_t InterlockedIncrement(int32_t volatile* value) {
  return ::_InterlockedIncrement(reinterpret_cast<LONG volatile*>(value));
}

int32_t InterlockedDecrement(int32_t volatile* value) {
  return ::_InterlockedDecrement(reinterpret_cast<LONG volatile*>(value));
}

}  // namespace platform
