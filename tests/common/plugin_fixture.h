// Loads build/aac.so through the host library for a test, as a host does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/plugin_library.h"
#include "host/ref.h"

namespace testing_support {

inline std::string PluginPath() { return std::string(QUARN_BUILD_DIR) + "/aac.so"; }

/// One loaded plug-in shared by the tests of a binary (dlopen keeps it loaded once anyway).
inline host::PluginLibrary& Plugin() {
  static std::unique_ptr<host::PluginLibrary> lib = [] {
    std::string error;
    auto l = host::PluginLibrary::Load(PluginPath(), &error);
    if (!l) ADD_FAILURE() << "cannot load " << PluginPath() << ": " << error;
    return l;
  }();
  return *lib;
}

using host::Ref;

}  // namespace testing_support
