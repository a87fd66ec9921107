/*
 * Checks names and sets last errors in front of the per-system environment calls, and builds the
 * extension of PATH on top of them. AppendToSearchPath reads the variable, lets PathListWith work
 * out the new list as a plain string, and writes that back only if there is one.
 */
#include "platform/environment.h"

#include <cstring>

#include "platform/environment_system.h"
#include "platform/last_error.h"

namespace platform {
namespace {
bool ValidName(const char* name) { return name && *name && !std::strchr(name, '='); }
}  // namespace

std::optional<std::string> GetEnvironmentVariable(const char* name) {
  std::optional<std::string> value = ValidName(name) ? system::GetEnvironmentVariable(name) : std::nullopt;
  if (!value) SetLastError(kErrorEnvVarNotFound);
  return value;
}

bool SetEnvironmentVariable(const char* name, const char* value) {
  if (!ValidName(name)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  return system::SetEnvironmentVariable(name, value);
}

std::optional<std::string> PathListWith(const std::optional<std::string>& list, std::string_view folder) {
  if (folder.empty()) return std::nullopt;
  std::string path = list.value_or("");
  // On Linux "/a" and "/a:" both become "/a:/b" when "/b" is added; an unset or empty list becomes
  // just "/b".
  if (!path.empty() && path.back() != kPathListSeparator) path += kPathListSeparator;
  path += folder;
  if (path.size() > kEnvironmentValueLimit) return std::nullopt;
  return path;
}

bool AppendToSearchPath(std::string_view folder) {
  const std::optional<std::string> path = PathListWith(GetEnvironmentVariable("PATH"), folder);
  return path && SetEnvironmentVariable("PATH", path->c_str());
}

}  // namespace platform
