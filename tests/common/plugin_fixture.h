// Loads build/aac.so (build-win32/aac.dll) through the host library for a test, as a host does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/session/plugin_library.h"
#include "host/session/ref.h"
#include "platform/module.h"

namespace plugin_test {

// aac.so on Linux, aac.dll on Windows.
inline std::string PluginPath() {
  return std::string(QUARN_BUILD_DIR) + "/" + platform::ModuleFileNames("aac.dll").front();
}

/// One loaded plug-in shared by the tests of a binary. It stays loaded until the process
/// ends: unloading it also unloads the codec libraries below it, whose own start-up
/// allocations the leak checker of the sanitizer build would then report.
inline host::PluginLibrary& Plugin() {
  static host::PluginLibrary* lib = [] {
    std::string error;
    auto l = host::PluginLibrary::Load(PluginPath(), &error);
    if (!l) ADD_FAILURE() << "cannot load " << PluginPath() << ": " << error;
    return l.release();
  }();
  return *lib;
}

using host::Ref;

}  // namespace plugin_test
