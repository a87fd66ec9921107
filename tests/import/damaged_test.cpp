// Damaged files through the plug-in: cut-off copies are refused, bit-flipped ones refused or
// read to a clean end, never a crash or a hang; units that cannot be read or decoded yield nothing and
// reading goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "contract/interfaces.h"
#include "mp4/reader.h"
#include "tests/import/fixtures.h"

using namespace quarn;
using namespace import_test;
using host::QueryRef;

namespace {

constexpr int kMaxReads = 20000;  // lc44 takes about 30 reads of 64 KiB

struct Result {
  bool created = false, opened = false;
  ReadOutcome read;
};

Result ImportCopy(const std::vector<uint8_t>& bytes, const std::string& name) {
  const std::string path = ScratchPath(name);
  WriteBytes(path, bytes);
  Result r;
  Created c = Create(path);
  r.created = c.ok;
  if (!c.ok) return r;
  auto session = QueryRef<IStreamSession>(c.reader.get());
  auto pcm = QueryRef<IPcmSource>(c.reader.get());
  r.opened = session->Open(nullptr);
  r.read = ReadToEnd(pcm.get(), 65536, kMaxReads);
  EXPECT_LT(r.read.reads, kMaxReads) << "no end of stream";
  EXPECT_LE(r.read.pcm.size(), pcm->GetTotalBytes()) << "more than the length";
  EXPECT_EQ(r.read.endState, 2u);
  return r;
}

size_t FindBox(const std::vector<uint8_t>& bytes, const char* type) {
  const std::string text(bytes.begin(), bytes.end());
  const size_t at = text.find(type);
  EXPECT_NE(at, std::string::npos);
  return at - 4;  // the box starts with its size
}

TEST(Damaged, CutOffCopiesAreRefused) {
  const std::vector<uint8_t> file = ReadBytes(Fixture("lc44.m4a"));
  const size_t moov = FindBox(file, "moov");  // before the media data
  const size_t moovEnd =
      moov + (static_cast<size_t>(file[moov]) << 24 | static_cast<size_t>(file[moov + 1]) << 16 |
              static_cast<size_t>(file[moov + 2]) << 8 | file[moov + 3]);
  const size_t mdat = FindBox(file, "mdat");
  for (size_t cut : {static_cast<size_t>(0), static_cast<size_t>(7), static_cast<size_t>(24), moov + 300,
                     moovEnd - 1, mdat + 8, mdat + 5000, file.size() / 2, file.size() - 1}) {
    SCOPED_TRACE(cut);
    const Result r = ImportCopy({file.begin(), file.begin() + static_cast<ptrdiff_t>(cut)}, "cut.m4a");
    // The index must be whole, and so must the media it lists.
    EXPECT_FALSE(r.created);
  }
}

// A damaged movie fragment ends the track there: the fragments before it decode as the intact
// file's do, then reading fails (not the end of the stream, no silence fill) short of the
// whole file's length; damage in the first fragment leaves no samples, and the file is
// refused.
TEST(Damaged, ADamagedFragmentEndsReadingWithAFailure) {
  const std::vector<uint8_t> file = ReadBytes(Fixture("fragmented.m4a"));
  Result intact = ImportCopy(file, "intact.m4a");
  ASSERT_TRUE(intact.opened);
  const std::string text(file.begin(), file.end());
  for (const int damaged : {1, 3}) {
    SCOPED_TRACE(damaged);
    size_t moof = 0;
    for (int i = 0; i < damaged; ++i) moof = text.find("moof", moof + 1);
    const size_t trun = text.find("trun", moof);
    ASSERT_NE(trun, std::string::npos);
    std::vector<uint8_t> bytes = file;
    bytes[trun + 9] = 0xFF;  // a sample count its entries cannot hold
    const std::string path = ScratchPath("damaged-fragment.m4a");
    WriteBytes(path, bytes);
    Created c = Create(path);
    EXPECT_EQ(c.ok, damaged > 1);
    if (!c.ok) continue;
    auto session = QueryRef<IStreamSession>(c.reader.get());
    auto pcm = QueryRef<IPcmSource>(c.reader.get());
    ASSERT_TRUE(session->Open(nullptr));
    const ReadOutcome out = ReadToEnd(pcm.get());
    EXPECT_EQ(out.endState, 2u);
    EXPECT_EQ(out.endError, 0u);  // a false result alone
    ASSERT_GT(out.pcm.size(), 0u);
    // The length is still the whole file's: the fragments after the damaged one count.
    EXPECT_EQ(pcm->GetTotalBytes(), intact.read.pcm.size());
    EXPECT_LT(out.pcm.size(), pcm->GetTotalBytes());
    EXPECT_TRUE(std::equal(out.pcm.begin(), out.pcm.end(), intact.read.pcm.begin()));
  }
}

TEST(Damaged, BitFlippedCopiesNeverCrashOrHang) {
  const std::vector<uint8_t> file = ReadBytes(Fixture("lc44.m4a"));
  const size_t mdat = FindBox(file, "mdat");
  std::mt19937 random(4);
  int created = 0;
  for (int copy = 0; copy < 60; ++copy) {
    std::vector<uint8_t> bytes = file;
    // Half the copies are damaged in the index only, the others anywhere.
    const size_t span = copy % 2 ? mdat : bytes.size();
    for (int flip = 0; flip < 6; ++flip) bytes[random() % span] ^= static_cast<uint8_t>(1u << (random() % 8));
    SCOPED_TRACE(copy);
    created += ImportCopy(bytes, "flipped.m4a").created;
  }
  EXPECT_GT(created, 0);
}

TEST(Damaged, AUnitThatDoesNotDecodeYieldsNothingAndReadingGoesOn) {
  std::vector<uint8_t> file = ReadBytes(Fixture("lc44.m4a"));
  auto index = mp4::Reader::Open(Fixture("lc44.m4a"));
  ASSERT_TRUE(index.ok());
  auto unit = index->SampleAt(1, 100);
  ASSERT_TRUE(unit.ok());
  // All ones: the first element the decoder meets is the end of the frame.
  std::fill_n(file.begin() + static_cast<ptrdiff_t>(unit->offset), unit->size, static_cast<uint8_t>(0xFF));
  const Result r = ImportCopy(file, "bad-unit.m4a");
  ASSERT_TRUE(r.opened);
  const std::vector<uint8_t> faad = FaadPcm(Fixture("lc44.m4a"));
  const size_t unitBytes = 1024 * 4;
  // Units 2 to 99 as faad has them; then unit 101, whose overlap with its predecessor is
  // missing; from unit 102 on faad's output again, one unit earlier.
  EXPECT_TRUE(std::equal(r.read.pcm.begin(), r.read.pcm.begin() + 98 * unitBytes, faad.begin()));
  EXPECT_TRUE(std::equal(r.read.pcm.begin() + 99 * unitBytes, r.read.pcm.begin() + 150 * unitBytes,
                         faad.begin() + 100 * unitBytes));
  EXPECT_EQ(r.read.pcm.size(), 1764000u);  // one unit short: filled with silence
}

}  // namespace
