/*
 * The compiler's atomic built-ins return the updated count in sequentially consistent order:
 * decrementing 1 gives 0.
 */
#include "platform/interlocked.h"

namespace platform {

int32_t InterlockedIncrement(int32_t volatile* value) {
  return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}

int32_t InterlockedDecrement(int32_t volatile* value) {
  return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}

}  // namespace platform
