/*
 * Looks up embedded resources by module, type and id, and checks that the last error tells which
 * of the three was not found. The first two tests use the tables built into the test program; the
 * third registers a table at run time and takes it away again. FindResource gives a view of the
 * registered bytes, not a copy, so they must outlive its use.
 */
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/last_error.h"

namespace platform {
namespace {

// Binary mode, so that zero bytes and line ends compare exactly with the embedded copy.
std::string SourceFile(const char* name) {
  std::ifstream in(std::string(QUARN_SOURCE_DIR) + "/tests/platform/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string AsText(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// The test executable embeds two files as the module "platform-test.dll" (see CMakeLists.txt).
TEST(Resources, EmbeddedFilesAreFoundByTypeAndId) {
  const auto text = FindResource("platform-test.dll", "NLSData", 5003);
  ASSERT_TRUE(text);
  EXPECT_EQ(AsText(*text), SourceFile("resource_text.txt"));
  const auto blob = FindResource("PLATFORM-TEST.DLL", "bitmap", 5006);  // names ignore case
  ASSERT_TRUE(blob);
  EXPECT_EQ(AsText(*blob), SourceFile("resource_blob.bin"));
  EXPECT_EQ(blob->size(), 12u);  // zero bytes included
}

TEST(Resources, MissingModuleTypeOrIdSayWhich) {
  struct Case {
    const char* module;
    const char* type;
    uint32_t id;
    uint32_t error;
  };
  const Case cases[] = {
      {"other.dll", "NLSData", 5003, kErrorModNotFound},
      {"platform-test.dll", "DIALOG", 5003, kErrorResourceTypeNotFound},
      {"platform-test.dll", "NLSData", 5004, kErrorResourceNameNotFound},
      {nullptr, "NLSData", 5003, kErrorInvalidParameter},
      {"platform-test.dll", nullptr, 5003, kErrorInvalidParameter},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a code left by the case before cannot pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(FindResource(c.module, c.type, c.id));
    EXPECT_EQ(GetLastError(), c.error) << (c.module ? c.module : "null") << " " << (c.type ? c.type : "null");
  }
}

TEST(Resources, UnregisteringRemovesOnlyThatTable) {
  static const uint8_t bytes[] = {1, 2, 3};
  const ResourceEntry entries[] = {{"DIALOG", 4003, bytes, sizeof bytes}};
  RegisterModuleResources("loaded.dll", entries, 1);
  ASSERT_TRUE(FindResource("loaded.dll", "DIALOG", 4003));
  EXPECT_EQ(FindResource("loaded.dll", "DIALOG", 4003)->data(), bytes);
  UnregisterModuleResources("loaded.dll", entries);
  EXPECT_FALSE(FindResource("loaded.dll", "DIALOG", 4003));
  // With its only table gone the module itself is unknown, hence this code and not the one for a
  // missing type.
  EXPECT_EQ(GetLastError(), kErrorModNotFound);
  EXPECT_TRUE(FindResource("platform-test.dll", "NLSData", 5003));
}

}  // namespace
}  // namespace platform
