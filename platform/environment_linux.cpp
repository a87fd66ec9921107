#include <cstdlib>
#include <mutex>

#include "platform/environment.h"
#include "platform/environment_system.h"
#include "platform/last_error.h"

namespace platform {

const char kPathListSeparator = ':';
const size_t kEnvironmentValueLimit = 32767;
const char kPathSeparator = '/';

namespace {
// getenv hands out a pointer that a concurrent setenv may free; calls through here take turns.
std::mutex environmentLock;
}  // namespace

std::optional<std::string> system::GetEnvironmentVariable(const char* name) {
  std::lock_guard guard(environmentLock);
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

bool system::SetEnvironmentVariable(const char* name, const char* value) {
  std::lock_guard guard(environmentLock);
  const int result = value ? ::setenv(name, value, 1) : ::unsetenv(name);
  if (result != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

}  // namespace platform
