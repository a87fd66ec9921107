// A module without a table of embedded resources is asked for the system's own: this test
// program carries a VERSIONINFO resource (CMakeLists.txt).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/last_error.h"
#include "platform/resources.h"

namespace platform {
namespace {

TEST(ResourcesWin32, TheSystemsResourcesOfALoadedModule) {
  const auto version = FindResource("platform_tests.exe", "#16", 1);  // the version resource
  ASSERT_TRUE(version);
  ASSERT_GT(version->size(), 6u + 32u);
  // Its block starts with three 16-bit fields and the key, in UTF-16.
  const char16_t key[] = u"VS_VERSION_INFO";
  EXPECT_EQ(std::memcmp(version->data() + 6, key, sizeof key), 0);

  SetLastError(0);
  EXPECT_FALSE(FindResource("platform_tests.exe", "#16", 2));
  EXPECT_EQ(GetLastError(), kErrorResourceNameNotFound);
  EXPECT_FALSE(FindResource("platform_tests.exe", "NoSuchType", 1));
  EXPECT_EQ(GetLastError(), kErrorResourceTypeNotFound);
  EXPECT_FALSE(FindResource("not-loaded.dll", "#16", 1));
  EXPECT_EQ(GetLastError(), kErrorModNotFound);
}

}  // namespace
}  // namespace platform
