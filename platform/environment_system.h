// Internal to platform/: the environment calls each system implements
// (environment_linux.cpp, environment_win32.cpp) under the checks of environment.cpp.
#pragma once

#include <optional>
#include <string>

namespace platform::system {

// The name is valid here. Absent when the variable is not set; the last error is not set.
std::optional<std::string> GetEnvironmentVariable(const char* name);
// The name is valid here; a null value removes the variable. Sets the last error on failure.
bool SetEnvironmentVariable(const char* name, const char* value);

}  // namespace platform::system
