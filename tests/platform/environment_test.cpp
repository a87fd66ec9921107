/*
 * Checks that setting, reading and removing an environment variable keep three states apart: a
 * text, an empty text and no variable. A refusal shows as false or std::nullopt plus the thread's
 * last error, which is cleared first wherever its code is checked.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

#include "platform/last_error.h"

namespace platform {
namespace {

TEST(Environment, SetGetAndRemove) {
  const char* name = "QUARN_PLATFORM_TEST_VARIABLE";
  ASSERT_TRUE(SetEnvironmentVariable(name, "a:b c"));
  EXPECT_EQ(GetEnvironmentVariable(name), "a:b c");
  ASSERT_TRUE(SetEnvironmentVariable(name, ""));
  EXPECT_EQ(GetEnvironmentVariable(name), "");  // set, but empty: not the same as unset
  ASSERT_TRUE(SetEnvironmentVariable(name, nullptr));
  SetLastError(0);
  EXPECT_EQ(GetEnvironmentVariable(name), std::nullopt);
  EXPECT_EQ(GetLastError(), kErrorEnvVarNotFound);
}

TEST(Environment, BadNamesAreRefused) {
  // The cast gives the list a single element type; a bare nullptr beside string literals would not
  // deduce.
  for (const char* name : {static_cast<const char*>(nullptr), "", "A=B"}) {
    SetLastError(0);
    EXPECT_FALSE(SetEnvironmentVariable(name, "x"));
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
    EXPECT_EQ(GetEnvironmentVariable(name), std::nullopt);
  }
}

}  // namespace
}  // namespace platform
