/*
 * Keeps the last error in a variable of the calling thread.
 */
#include "platform/last_error.h"

namespace platform {
namespace {
// A new thread starts at 0, whatever others set.
thread_local uint32_t lastError = kErrorSuccess;
}  // namespace

uint32_t GetLastError() { return lastError; }
void SetLastError(uint32_t code) { lastError = code; }

}  // namespace platform
