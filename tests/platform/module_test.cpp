/*
 * Checks how a Windows module name is turned into the names of shared objects, and how a module
 * already in the process is found by that Windows name. The fixtures are loaded with dlopen, and
 * GetModuleFileName must give their full path. The tests share one process, so each handle is
 * closed again; a fixture left loaded would break the checks that expect it to be absent.
 */
#include "platform/module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/last_error.h"

namespace platform {
namespace {

const std::string kFixtures = std::string(QUARN_BUILD_DIR) + "/tests/platform-fixtures/";

TEST(Module, WindowsNamesStandForSoFiles) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(ModuleFileNames("aac.dll"), (Names{"aac.so", "libaac.so"}));
  EXPECT_EQ(ModuleFileNames("aacenc32.DLL"), (Names{"aacenc32.so", "libaacenc32.so"}));
  EXPECT_EQ(ModuleFileNames("libz.so.1"), (Names{"libz.so.1"}));
  // Cutting off the ending would leave nothing, so the name is kept as it is and does not become
  // ".so".
  EXPECT_EQ(ModuleFileNames(".dll"), (Names{".dll"}));
  // A name with a folder in it gives no candidates at all, just like an empty one.
  EXPECT_EQ(ModuleFileNames("a/b.dll"), Names{});
  EXPECT_EQ(ModuleFileNames(""), Names{});
}

TEST(Module, LoadedModulesAreFoundByTheirWindowsName) {
  struct Case {
    const char* file;
    const char* windowsName;
  };
  for (const Case& c : {Case{"fixture.so", "fixture.dll"}, Case{"libfixturelib.so", "fixturelib.dll"}}) {
    SCOPED_TRACE(c.file);
    const std::string path = kFixtures + c.file;
    SetLastError(0);
    // The lookup must not load anything itself: it fails before dlopen and succeeds after it.
    EXPECT_EQ(GetModuleFileName(c.windowsName), std::nullopt);  // not loaded yet
    EXPECT_EQ(GetLastError(), kErrorModNotFound);

    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_EQ(GetModuleFileName(c.windowsName), std::filesystem::path(path).lexically_normal().string());
    dlclose(handle);
  }
  // The name is matched exactly, not as a prefix or in another case.
  void* handle = dlopen((kFixtures + "fixture.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(GetModuleFileName("fixtur.dll"), std::nullopt);
  EXPECT_EQ(GetModuleFileName("Fixture.dll"), std::nullopt);
  EXPECT_TRUE(GetModuleFileName("fixture.DLL"));  // only the ".dll" ignores case
  dlclose(handle);
  EXPECT_EQ(GetModuleFileName(nullptr), std::nullopt);
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

TEST(Module, RelativeLoadGivesAFullPath) {
  // The working folder belongs to the whole process, so it is remembered here and put back at the
  // end.
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(kFixtures);
  // The slash makes dlopen take this as a path from the working folder; a bare name would be
  // searched for in the library folders.
  void* handle = dlopen("./fixture.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_EQ(GetModuleFileName("fixture.dll"),
            (std::filesystem::path(kFixtures) / "fixture.so").lexically_normal().string());
  dlclose(handle);
  std::filesystem::current_path(old);
}

}  // namespace
}  // namespace platform
