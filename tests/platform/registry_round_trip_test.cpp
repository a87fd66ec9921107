// Values through the registry calls and back, on every system: the stand-in's hive files on
// Linux, the system's registry on Windows (under Wine, the prefix's).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "platform/environment.h"
#include "platform/last_error.h"
#include "platform/registry.h"
#include "tests/common/temp_dir.h"

namespace platform {
namespace {

class RegistryRoundTrip : public ::testing::Test {
 protected:
  // The stand-in keeps its hives where QUARN_REGISTRY_DIR says; Windows does not look at it.
  void SetUp() override {
    ASSERT_TRUE(SetEnvironmentVariable("QUARN_REGISTRY_DIR", hives_.path().string().c_str()));
  }
  void TearDown() override { SetEnvironmentVariable("QUARN_REGISTRY_DIR", nullptr); }

  // A key no earlier run has used.
  const std::string key_ = "Software\\QuarnPlatformTests\\RoundTrip" + std::to_string(std::random_device{}());

 private:
  mp4_test::TempDir hives_{mp4_test::TempDir::Place::kSystem};
};

uint32_t QueryDword(RegKey key, const char* name, uint32_t* value) {
  uint32_t type = 0, size = 4;
  const uint32_t result = RegQueryValue(key, name, &type, reinterpret_cast<uint8_t*>(value), &size);
  if (result == 0 && (type != REG_DWORD || size != 4)) return kErrorInvalidData;
  return result;
}

TEST_F(RegistryRoundTrip, ValuesComeBackAfterTheKeyIsClosed) {
  RegKey key = nullptr;
  ASSERT_EQ(RegCreateKey(Hive::CurrentUser, key_.c_str(), &key), 0u);
  EXPECT_EQ(RegSetValueDword(key, "DefBitRate", 128000), 0u);
  EXPECT_EQ(RegSetValueString(key, "Text", "Caf\xE9"), 0u);
  const uint8_t one[4] = {1, 0, 0, 0}, six[4] = {6, 0, 0, 0};
  const RegValueWrite batch[] = {{"DefVbrMode", REG_DWORD, one, 4}, {"DefAacProfile", REG_DWORD, six, 4}};
  EXPECT_EQ(RegSetValues(key, batch, 2), 0u);
  EXPECT_EQ(RegCloseKey(key), 0u);

  // Components of the path compare without regard to case, and a trailing backslash is none.
  std::string other = key_ + "\\";
  for (char& c : other) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_EQ(RegOpenKey(Hive::CurrentUser, other.c_str(), KEY_READ, &key), 0u);
  uint32_t number = 0;
  EXPECT_EQ(QueryDword(key, "DefBitRate", &number), 0u);
  EXPECT_EQ(number, 128000u);
  EXPECT_EQ(QueryDword(key, "defvbrmode", &number), 0u);
  EXPECT_EQ(number, 1u);
  EXPECT_EQ(QueryDword(key, "DefAacProfile", &number), 0u);
  EXPECT_EQ(number, 6u);

  uint32_t type = 0, size = 0;
  EXPECT_EQ(RegQueryValue(key, "Text", &type, nullptr, &size), 0u);  // the size alone
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 5u);  // with its zero byte
  char small[3] = {'x', 'x', 'x'};
  size = sizeof small;
  EXPECT_EQ(RegQueryValue(key, "Text", &type, reinterpret_cast<uint8_t*>(small), &size), kErrorMoreData);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(std::string(small, 3), "xxx");  // left alone
  char text[16] = {};
  size = sizeof text;
  EXPECT_EQ(RegQueryValue(key, "Text", &type, reinterpret_cast<uint8_t*>(text), &size), 0u);
  EXPECT_STREQ(text, "Caf\xE9");

  SetLastError(0);
  EXPECT_EQ(QueryDword(key, "Missing", &number), kErrorFileNotFound);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  EXPECT_EQ(RegSetValueDword(key, "DefBitRate", 1), kErrorAccessDenied);  // opened for reading
  EXPECT_EQ(RegCloseKey(key), 0u);
}

TEST_F(RegistryRoundTrip, MissingKeysAndBadArguments) {
  RegKey key = nullptr;
  SetLastError(0);
  EXPECT_EQ(RegOpenKey(Hive::CurrentUser, (key_ + "\\Missing").c_str(), KEY_READ, &key), kErrorFileNotFound);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  EXPECT_EQ(RegOpenKey(Hive::LocalMachine, "SOFTWARE\\QuarnPlatformTests\\Never", KEY_READ, &key),
            kErrorFileNotFound);
  EXPECT_EQ(RegOpenKey(Hive::CurrentUser, key_.c_str(), KEY_READ, nullptr), kErrorInvalidParameter);

  ASSERT_EQ(RegCreateKey(Hive::CurrentUser, key_.c_str(), &key), 0u);
  const RegValueWrite bad[] = {{"A", REG_DWORD, nullptr, 4}};
  EXPECT_EQ(RegSetValues(key, bad, 1), kErrorInvalidParameter);
  EXPECT_EQ(RegSetValueString(key, "A", nullptr), kErrorInvalidParameter);
  uint32_t size = 4;
  EXPECT_EQ(RegQueryValue(key, "A", nullptr, nullptr, &size), kErrorFileNotFound);  // nothing was written
  EXPECT_EQ(RegCloseKey(key), 0u);
}

}  // namespace
}  // namespace platform
