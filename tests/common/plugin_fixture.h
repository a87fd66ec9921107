// Loads build/aac.so through the host library for a test, as a host does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/plugin_library.h"
#include "host/ref.h"

namespace plugin_test {

inline std::string PluginPath() { return std::string(QUARN_BUILD_DIR) + "/aac.so"; }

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
