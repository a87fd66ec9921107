#include "export/encoder_library.h"

#include <utility>
#include <vector>

#include "contract/library_folders.h"
#include "platform/environment.h"
#include "platform/last_error.h"

namespace quarn {
namespace {

constexpr char kWindowsName[] = "aacenc32.dll";

// The files to try in order: each of the system's names in each folder, then the bare names.
std::vector<std::string> Candidates() {
  const std::vector<std::string> names = platform::ModuleFileNames(kWindowsName);
  std::vector<std::string> folders;
  if (std::optional<std::string> shared = SharedLibraryFolder(); shared && !shared->empty())
    folders.push_back(std::move(*shared));
  if (std::string own = PluginFolder(); !own.empty()) folders.push_back(std::move(own));
  std::vector<std::string> files;
  for (const std::string& folder : folders) {
    const bool cut = folder.back() == platform::kPathSeparator;
    for (const std::string& name : names)
      files.push_back(cut ? folder + name : folder + platform::kPathSeparator + name);
  }
  files.insert(files.end(), names.begin(), names.end());
  return files;
}

template <typename F>
bool BindFunction(const platform::LoadedModule& module, const char* name, F* out) {
  *out = reinterpret_cast<F>(module.Function(name));
  return *out != nullptr;
}

}  // namespace

const char* EncoderLibrary::FileName() {
  // On Linux the names are "aacenc32.so" and then the usual "libaacenc32.so".
  static const std::string name = platform::ModuleFileNames(kWindowsName).back();
  return name.c_str();
}

std::optional<EncoderLibrary> EncoderLibrary::Bind(uint32_t* systemError) {
  uint32_t error = platform::kErrorModNotFound;
  for (std::string& file : Candidates()) {
    std::optional<platform::LoadedModule> module = platform::LoadedModule::Load(file.c_str());
    if (!module) {
      error = platform::GetLastError();
      if (error == platform::kErrorModNotFound || error == platform::kErrorFileNotFound ||
          error == platform::kErrorPathNotFound)
        continue;
      break;  // a file that is there but does not load: the system would stop at it too
    }
    // A bare name was found by the system's search: the path is the loaded module's.
    std::string path = file.find(platform::kPathSeparator) == std::string::npos
                           ? platform::GetModuleFileName(kWindowsName).value_or(file)
                           : std::move(file);
    EncoderLibrary library(std::move(*module), std::move(path));
    if (BindFunction(library.module_, "aacStreamOpen32", &library.open) &&
        BindFunction(library.module_, "aacStreamEncodeFrame32", &library.encodeFrame) &&
        BindFunction(library.module_, "ResetSbrHeaders", &library.resetSbrHeaders) &&
        BindFunction(library.module_, "aacStreamClose32", &library.close) &&
        BindFunction(library.module_, "aacStreamDestroy32", &library.destroy))
      return library;
    error = platform::kErrorProcNotFound;
    break;
  }
  if (systemError) *systemError = error;
  platform::SetLastError(error);
  return std::nullopt;
}

}  // namespace quarn
