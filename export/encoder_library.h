// The encoder library (aacenc/aacenc32.h) bound when an export starts rather than when the
// plug-in loads: a host may load aac.dll by its full path, and the library is then found in
// the folders the plug-in knows, which the system would not search for an import.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "aacenc/aacenc32.h"
#include "platform/module.h"

namespace quarn {

class EncoderLibrary {
 public:
  /// Loads the library and binds its five functions. It is looked for in the folder of
  /// registry value "Lib", then beside aac.dll, then by the system's own search (which also
  /// goes through PATH); the first file found is the one used. Absent with the system's code
  /// in *systemError when none is found (kErrorModNotFound), the file found does not load
  /// (kErrorBadExeFormat, ...) or lacks a function (kErrorProcNotFound).
  static std::optional<EncoderLibrary> Bind(uint32_t* systemError);

  /// The library's usual file name on this system ("aacenc32.dll", "libaacenc32.so").
  static const char* FileName();

  /// The file the library was loaded from.
  const std::string& Path() const { return path_; }

  decltype(&::aacStreamOpen32) open = nullptr;
  decltype(&::aacStreamEncodeFrame32) encodeFrame = nullptr;
  decltype(&::ResetSbrHeaders) resetSbrHeaders = nullptr;
  decltype(&::aacStreamClose32) close = nullptr;
  decltype(&::aacStreamDestroy32) destroy = nullptr;

 private:
  EncoderLibrary(platform::LoadedModule module, std::string path)
      : module_(std::move(module)), path_(std::move(path)) {}
  platform::LoadedModule module_;
  std::string path_;
};

}  // namespace quarn
