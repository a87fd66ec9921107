// Modules loaded by path and their functions, as a host reaches a plug-in, on every system.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/last_error.h"
#include "platform/module.h"

namespace platform {
namespace {

TEST(ModuleLoad, FunctionsOfALoadedModule) {
  std::string why;
  auto module = LoadedModule::Load(QUARN_VERSIONED_MODULE, &why);  // built from module_fixture.cpp
  ASSERT_TRUE(module) << why;
  // Function gives an address without a type, so the cast must match the fixture's real signature;
  // nothing checks it. The fixture is declared extern "C", which keeps its exported name free of
  // C++ mangling.
  auto* fixture = reinterpret_cast<int (*)()>(module->Function("quarn_module_fixture"));
  ASSERT_NE(fixture, nullptr);
  EXPECT_EQ(fixture(), 7);
  SetLastError(0);
  EXPECT_EQ(module->Function("no_such_function"), nullptr);
  EXPECT_EQ(GetLastError(), kErrorProcNotFound);

  LoadedModule moved = std::move(*module);
  EXPECT_NE(moved.Function("quarn_module_fixture"), nullptr);
  // The optional still holds a LoadedModule after the move, only an empty one, so this call is
  // allowed and fails with "invalid handle" instead of "function not found".
  EXPECT_EQ(module->Function("quarn_module_fixture"), nullptr);  // the moved-from one holds nothing
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
}

TEST(ModuleLoad, FilesThatDoNotLoad) {
  std::string why;
  SetLastError(0);
  EXPECT_FALSE(LoadedModule::Load((std::string(QUARN_BUILD_DIR) + "/no-such-plugin.dll").c_str(), &why));
  EXPECT_EQ(GetLastError(), kErrorModNotFound);
  EXPECT_FALSE(why.empty());
  // The reason may be left out, as here. An empty name is refused as a bad parameter, not reported
  // as a module that was not found.
  EXPECT_FALSE(LoadedModule::Load(""));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

TEST(ModuleLoad, TheProgramsOwnFile) {
  const std::optional<std::string> program = GetProgramFileName();
  ASSERT_TRUE(program);
  EXPECT_TRUE(std::filesystem::is_regular_file(*program)) << *program;
  EXPECT_NE(program->find("platform_tests"), std::string::npos);
}

}  // namespace
}  // namespace platform
