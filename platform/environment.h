// The process environment, and the separators of this platform's paths and path lists.
#pragma once

#include <optional>
#include <string>

#include "platform/api.h"

namespace platform {

// Between the entries of a list of folders such as PATH.
inline constexpr char kPathListSeparator = ':';
// Between the folders and the file name of a path.
inline constexpr char kPathSeparator = '/';

// The value of a variable; absent (last error kErrorEnvVarNotFound) when it is not set.
QUARN_PLATFORM_API std::optional<std::string> GetEnvironmentVariable(const char* name);

// Sets a variable for this process; a null value removes it. A null or empty name, or one
// holding '=', fails with kErrorInvalidParameter.
QUARN_PLATFORM_API bool SetEnvironmentVariable(const char* name, const char* value);

}  // namespace platform
