// The file version stamped by cmake/FileVersion.cmake, read back on every system: an ELF note
// on Linux, a VERSIONINFO resource on Windows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/last_error.h"
#include "platform/version_info.h"

namespace platform {
namespace {

// The fixture module that CMakeLists.txt stamps with 1.2.65535.7.
const char* const kVersioned = QUARN_VERSIONED_MODULE;

TEST(VersionRead, TheStampedVersionComesBack) {
  EXPECT_EQ(GetFileVersion(kVersioned), (FileVersion{1, 2, 65535, 7}));

  uint32_t handle = 1;
  const uint32_t size = GetFileVersionInfoSize(kVersioned, &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);
  std::vector<uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfo(kVersioned, 0, size, block.data()));
  void* found = nullptr;
  uint32_t length = 0;
  ASSERT_TRUE(VerQueryValue(block.data(), "\\", &found, &length));
  ASSERT_GE(length, sizeof(FixedFileInfo));
  FixedFileInfo fixed{};
  std::memcpy(&fixed, found, sizeof fixed);
  EXPECT_EQ(fixed.signature, 0xFEEF04BDu);
  EXPECT_EQ(fixed.fileVersionMS, 0x00010002u);
  EXPECT_EQ(fixed.fileVersionLS, 0xFFFF0007u);
  EXPECT_EQ(fixed.fileType, 2u);  // a library
}

TEST(VersionRead, FilesWithoutAVersion) {
  const std::string missing = std::string(QUARN_BUILD_DIR) + "/no-such-module.dll";
  SetLastError(0);
  EXPECT_EQ(GetFileVersion(missing.c_str()), std::nullopt);
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_EQ(GetFileVersionInfoSize(missing.c_str(), nullptr), 0u);
  EXPECT_EQ(GetFileVersion(nullptr), std::nullopt);
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  uint8_t block[8] = {};
  EXPECT_FALSE(GetFileVersionInfo(kVersioned, 0, sizeof block, nullptr));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

}  // namespace
}  // namespace platform
