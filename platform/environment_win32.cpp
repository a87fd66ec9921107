#include <vector>

#include "platform/environment.h"
#include "platform/environment_system.h"
#include "platform/win32.h"

namespace platform {

const char kPathListSeparator = ';';
const size_t kEnvironmentValueLimit = 32766;
const char kPathSeparator = '\\';

std::optional<std::string> system::GetEnvironmentVariable(const char* name) {
  const KeepLastError kept;
  // The value may change between asking for its size and reading it: ask again until it fits.
  std::vector<char> buffer(256);
  while (true) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetEnvironmentVariableA(name, buffer.data(), DWORD(buffer.size()));
    if (length == 0 && ::GetLastError() != ERROR_SUCCESS) {  // not set
      kept.Restore();
      return std::nullopt;
    }
    if (length < buffer.size()) {
      kept.Restore();
      return std::string(buffer.data(), length);  // 0 with no error: set, but empty
    }
    buffer.resize(length);  // the size asked for, with its zero byte
  }
}

bool system::SetEnvironmentVariable(const char* name, const char* value) {
  return ::SetEnvironmentVariableA(name, value) != 0;
}

}  // namespace platform
