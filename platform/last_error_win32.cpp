#include "platform/last_error.h"

#include "platform/win32.h"

namespace platform {

// The system's own value, so that what a system call left behind is what callers see.
uint32_t GetLastError() { return ::GetLastError(); }
void SetLastError(uint32_t code) { ::SetLastError(code); }

}  // namespace platform
