// The two folders the plug-in looks in for the libraries it shares with other programs: the
// one the registry names and its own.
#pragma once

#include <optional>
#include <string>

namespace quarn {

/// Registry value "Lib" under HKLM "SOFTWARE\Vantor\Shared", as stored; absent when the key or
/// the value cannot be read.
std::optional<std::string> SharedLibraryFolder();

/// The folder of the loaded aac.dll, without a trailing separator; empty when it is not loaded.
std::string PluginFolder();

}  // namespace quarn
