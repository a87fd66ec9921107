#include "platform/environment.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/last_error.h"

namespace platform {
namespace {
// getenv hands out a pointer that a concurrent setenv may free; calls through here take turns.
std::mutex environmentLock;

bool ValidName(const char* name) { return name && *name && !std::strchr(name, '='); }
}  // namespace

std::optional<std::string> GetEnvironmentVariable(const char* name) {
  if (!ValidName(name)) {
    SetLastError(kErrorEnvVarNotFound);
    return std::nullopt;
  }
  std::lock_guard guard(environmentLock);
  const char* value = std::getenv(name);
  if (!value) {
    SetLastError(kErrorEnvVarNotFound);
    return std::nullopt;
  }
  return std::string(value);
}

bool SetEnvironmentVariable(const char* name, const char* value) {
  if (!ValidName(name)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  std::lock_guard guard(environmentLock);
  const int result = value ? ::setenv(name, value, 1) : ::unsetenv(name);
  if (result != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

}  // namespace platform
