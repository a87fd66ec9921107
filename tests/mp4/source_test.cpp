// A file read through ByteSource gives the file's bytes at every offset and length, whether
// the read is served from what was read ahead, crosses its end, or goes past it.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "mp4/source.h"
#include "tests/common/oracle_tools.h"

namespace {

TEST(FileSource, EveryReadGivesTheFilesBytes) {
  mp4_test::TempDir dir;
  // Three and a half read-ahead windows of a pattern that tells each offset apart.
  std::vector<uint8_t> bytes(224 * 1024 + 7);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 8));
  mp4_test::WriteFileBytes(dir / "pattern.bin", bytes);
  auto source = mp4::ByteSource::OpenFile(dir / "pattern.bin");
  ASSERT_TRUE(source.ok());
  ASSERT_EQ((*source)->size(), bytes.size());

  struct Read {
    uint64_t offset;
    size_t size;
  };
  std::vector<Read> reads = {{0, 8},
                             {8, 100},
                             {65530, 12},
                             {65536, 1},
                             {0, 65536},
                             {70000, 65536},
                             {bytes.size() - 10, 10},
                             {1000, 0},
                             {5, 3},
                             {131072, 65535},
                             {bytes.size() - 1, 1},
                             {65536 * 3 - 5, 10}};
  std::mt19937 random(7);
  for (int i = 0; i < 500; ++i) {
    const size_t size = random() % 3 ? random() % 2000 : random() % 100000;
    const uint64_t offset = random() % (bytes.size() - std::min(size, bytes.size()) + 1);
    reads.push_back({offset, size});
  }
  for (const Read& r : reads) {
    if (r.offset + r.size > bytes.size()) continue;
    std::vector<uint8_t> out(r.size, 0xEE);
    ASSERT_TRUE((*source)->ReadAt(r.offset, out).ok()) << r.offset << "+" << r.size;
    ASSERT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + static_cast<ptrdiff_t>(r.offset)))
        << r.offset << "+" << r.size;
  }
  std::vector<uint8_t> past(16);
  EXPECT_EQ((*source)->ReadAt(bytes.size() - 8, past).error().kind, mp4::ErrorKind::Truncated);
}

// A file cut after it was opened: a read of what is gone fails, also from the read-ahead.
TEST(FileSource, AFileCutShortAfterOpeningIsTruncated) {
  mp4_test::TempDir dir;
  mp4_test::WriteFileBytes(dir / "cut.bin", std::vector<uint8_t>(4096, 1));
  auto source = mp4::ByteSource::OpenFile(dir / "cut.bin");
  ASSERT_TRUE(source.ok());
  mp4_test::WriteFileBytes(dir / "cut.bin", std::vector<uint8_t>(1000, 2));
  std::vector<uint8_t> out(100);
  EXPECT_TRUE((*source)->ReadAt(0, out).ok());
  EXPECT_EQ((*source)->ReadAt(2000, out).error().kind, mp4::ErrorKind::Truncated);
}

}  // namespace
