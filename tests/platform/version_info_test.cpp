#include "platform/version_info.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/last_error.h"
#include "tests/common/temp_dir.h"

namespace platform {
namespace {

using mp4_test::TempDir;

const std::string kFixtures = std::string(QUARN_BUILD_DIR) + "/tests/platform-fixtures/";
// Needs kFixtures to be initialised first, which the order of definition within one file ensures.
const std::string kVersioned = kFixtures + "libversioned.so";
// 65535 fills a 16-bit field completely, so a sign or width mistake would show in it or its
// neighbour.
constexpr FileVersion kExpected{1, 2, 65535, 7};

std::vector<char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// memcpy puts up with any alignment, but the caller must keep the whole field inside the buffer.
// The bytes go in the machine's own order.
void Put32(std::vector<char>& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }
void Put64(std::vector<char>& bytes, size_t at, uint64_t value) { std::memcpy(&bytes[at], &value, 8); }

TEST(VersionInfo, ModuleWithAndWithoutAVersion) {
  EXPECT_EQ(GetFileVersion(kVersioned.c_str()), kExpected);
  SetLastError(0);
  // A sound module without a version gives the code for a missing resource type; a text file or a
  // folder, further down, is no module at all and gives kErrorBadExeFormat.
  EXPECT_EQ(GetFileVersion((kFixtures + "fixture.so").c_str()), std::nullopt);
  EXPECT_EQ(GetLastError(), kErrorResourceTypeNotFound);
  EXPECT_EQ(GetFileVersion((kFixtures + "missing.so").c_str()), std::nullopt);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  EXPECT_EQ(GetFileVersion((std::string(QUARN_SOURCE_DIR) + "/tests/platform/resource_text.txt").c_str()),
            std::nullopt);
  EXPECT_EQ(GetLastError(), kErrorBadExeFormat);
  EXPECT_EQ(GetFileVersion(kFixtures.c_str()), std::nullopt);  // a folder
  EXPECT_EQ(GetLastError(), kErrorBadExeFormat);
}

// Damaged copies of the versioned module (64-bit little-endian offsets): nothing is read
// outside the file, and the version is still found through whichever table stays sound.
TEST(VersionInfo, DamagedModulesAreReadWithinBounds) {
  const std::vector<char> good = ReadBytes(kVersioned);
  ASSERT_GT(good.size(), 64u);
  ASSERT_EQ(good[EI_CLASS], ELFCLASS64) << "the offsets below are those of a 64-bit file";
  // Six characters take in the zero byte after the five letters, as the name is stored in the
  // note.
  const auto quarn = std::search(good.begin(), good.end(), "Quarn", "Quarn" + 6);
  ASSERT_NE(quarn, good.end());
  // An ELF note begins with three 32-bit words, the name size, the description size and the type,
  // so it starts 12 bytes before its name. The cases below change these words at n, n + 4 and n +
  // 8.
  const size_t note = static_cast<size_t>(quarn - good.begin()) - 12;

  struct Case {
    const char* fault;
    void (*damage)(std::vector<char>&, size_t note);
    bool found;
  };
  // In the 64-bit ELF header, offsets 32 and 40 locate the program and section tables, 54 and 58
  // give their entry sizes and 60 the section count. With only the section table spoiled, the
  // program headers still lead to the note; with both gone nothing does. Cutting at n + 20 keeps
  // the three words and the padded name, 12 + 8 bytes, and loses the description.
  const Case cases[] = {
      {"cut-after-header", [](std::vector<char>& b, size_t) { b.resize(64); }, false},
      {"cut-inside-note", [](std::vector<char>& b, size_t n) { b.resize(n + 20); }, false},
      {"cut-inside-ident", [](std::vector<char>& b, size_t) { b.resize(10); }, false},
      {"section-table-beyond-end",
       [](std::vector<char>& b, size_t) { Put64(b, 40, static_cast<uint64_t>(-16)); }, true},
      {"huge-section-count",
       [](std::vector<char>& b, size_t) { b[60] = static_cast<char>(0xFF), b[61] = static_cast<char>(0xFF); },
       true},
      {"zero-entry-sizes", [](std::vector<char>& b, size_t) { b[58] = b[59] = b[54] = b[55] = 0; }, false},
      {"both-tables-gone",
       [](std::vector<char>& b, size_t) { Put64(b, 32, static_cast<uint64_t>(-8)), Put64(b, 40, 0); }, false},
      {"note-name-size-huge", [](std::vector<char>& b, size_t n) { Put32(b, n, 0xFFFFFFF0u); }, false},
      {"note-description-size-huge", [](std::vector<char>& b, size_t n) { Put32(b, n + 4, 0xFFFFFFFFu); },
       false},
      {"note-of-another-type", [](std::vector<char>& b, size_t n) { Put32(b, n + 8, 1); }, false},
      {"not-elf", [](std::vector<char>& b, size_t) { b[1] = 'X'; }, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // A fresh copy for each case, so that damage does not add up.
    std::vector<char> bytes = good;
    c.damage(bytes, note);
    // The fault doubles as the file name, so it must be unique and contain no slash.
    const std::string path = dir / c.fault;
    WriteBytes(path, bytes);
    const auto version = GetFileVersion(path.c_str());
    if (c.found) EXPECT_EQ(version, kExpected);
    else EXPECT_EQ(version, std::nullopt);
  }
}

TEST(VersionInfo, Win32CallsGiveTheFixedInfoOfALoadedModule) {
  // While libversioned.so is loaded, the calls below find it as versioned.dll; after the dlclose
  // that name gives size 0.
  void* handle = dlopen(kVersioned.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  // A value other than 0, to show that the call writes it.
  uint32_t ignored = 99;
  const uint32_t size = GetFileVersionInfoSize("versioned.dll", &ignored);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(ignored, 0u);
  std::vector<uint8_t> block(size, 0);
  // One byte too few is refused; the size asked for above is the least that will do.
  EXPECT_FALSE(GetFileVersionInfo("versioned.dll", 0, size - 1, block.data()));
  EXPECT_EQ(GetLastError(), kErrorInsufficientBuffer);
  ASSERT_TRUE(GetFileVersionInfo("versioned.dll", 0, size, block.data()));
  void* fixed = nullptr;
  uint32_t length = 0;
  EXPECT_FALSE(VerQueryValue(block.data(), "\\StringFileInfo", &fixed, &length));
  EXPECT_EQ(length, 0u);
  ASSERT_TRUE(VerQueryValue(block.data(), "\\", &fixed, &length));
  ASSERT_EQ(length, sizeof(FixedFileInfo));
  const auto* info = static_cast<const FixedFileInfo*>(fixed);
  EXPECT_EQ(info->signature, 0xFEEF04BDu);
  // Each word packs two fields, the first in the high half: 1 and 2 give 0x00010002, 65535 and 7
  // give 0xFFFF0007.
  EXPECT_EQ(info->fileVersionMS, 0x00010002u);
  EXPECT_EQ(info->fileVersionLS, 0xFFFF0007u);
  dlclose(handle);

  EXPECT_GT(GetFileVersionInfoSize(kVersioned.c_str(), nullptr), 0u);  // by path, not loaded
  EXPECT_EQ(GetFileVersionInfoSize("versioned.dll", nullptr), 0u);     // neither loaded nor a path here
  EXPECT_EQ(GetFileVersionInfoSize((kFixtures + "fixture.so").c_str(), nullptr), 0u);
  EXPECT_EQ(GetLastError(), kErrorResourceTypeNotFound);
}

}  // namespace
}  // namespace platform
