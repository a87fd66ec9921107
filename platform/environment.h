// The process environment, and the separators of this platform's paths and path lists.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/api.h"

namespace platform {

// Between the entries of a list of folders such as PATH (';' on Windows, ':' on Linux).
QUARN_PLATFORM_API extern const char kPathListSeparator;
// Between the folders and the file name of a path ('\\' on Windows, '/' on Linux).
QUARN_PLATFORM_API extern const char kPathSeparator;

// The most characters a variable's value holds: 32767 on Linux; on Windows 32766, since the
// system's limit of 32767 counts the terminating zero.
QUARN_PLATFORM_API extern const size_t kEnvironmentValueLimit;

// The value of a variable; absent (last error kErrorEnvVarNotFound) when it is not set.
QUARN_PLATFORM_API std::optional<std::string> GetEnvironmentVariable(const char* name);

// Sets a variable for this process; a null value removes it. A null or empty name, or one
// holding '=', fails with kErrorInvalidParameter.
QUARN_PLATFORM_API bool SetEnvironmentVariable(const char* name, const char* value);

// The folder list `list` (absent: not set) with `folder` appended behind the list separator.
// Absent when nothing is to change: an empty folder (an empty entry would search the current
// folder) or a result longer than kEnvironmentValueLimit (cutting would drop the list's own
// entries or leave a piece of the folder that names another). A list that is empty or already
// ends in the separator gets no second one, which would make an empty entry too.
QUARN_PLATFORM_API std::optional<std::string> PathListWith(const std::optional<std::string>& list,
                                                           std::string_view folder);

// Appends `folder` to this process's PATH as PathListWith says; false when PATH stays as it is.
QUARN_PLATFORM_API bool AppendToSearchPath(std::string_view folder);

}  // namespace platform
