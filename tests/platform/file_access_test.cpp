// Files at offsets, temporary names beside a target and the replacing move: the calls the MP4
// library writes through, on every system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include "platform/files.h"
#include "platform/last_error.h"
#include "tests/common/temp_dir.h"

namespace platform {
namespace {

using mp4_test::TempDir;

// The stream is a temporary, so it is flushed and closed when the statement ends and the next line
// of a test can look at the file. Binary mode keeps Windows from widening line ends, which would
// upset the sizes.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The empty braces are the end-of-stream iterator. Reading by character this way keeps zero
  // bytes, which the gap check below depends on.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileAccess, WritesAndReadsAtOffsets) {
  TempDir dir(TempDir::Place::kSystem);
  const std::string path = dir / "data.bin";
  {
    auto file = File::CreateOrTruncate(path.c_str());
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write("0123456789", 10));
    // Two bytes at offset 2 turn "0123456789" into "01ab456789"; the append position stays at 10,
    // so "XY" lands in bytes 10 and 11.
    ASSERT_TRUE(file->WriteAt(2, "ab", 2));  // a patch does not move where Write appends
    ASSERT_TRUE(file->Write("XY", 2));
    // The file ends at 12 here, so a write at 14 leaves bytes 12 and 13 as the gap and ends the
    // file at 14 + 3 = 17.
    ASSERT_TRUE(file->WriteAt(14, "end", 3));  // past the end: the gap reads as zeros
    EXPECT_EQ(file->Size(), 17u);
    ASSERT_TRUE(file->Sync());
    ASSERT_TRUE(file->Close());
  }
  // The length is given because the expected text holds two zero bytes; without it the string
  // would stop after "XY".
  EXPECT_EQ(ReadText(path), std::string("01ab456789XY\0\0end", 17));

  auto file = File::OpenForReading(path.c_str());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Size(), 17u);
  char buffer[8] = {};
  size_t done = 0;
  ASSERT_TRUE(file->ReadAt(8, buffer, 4, &done));
  EXPECT_EQ(std::string(buffer, done), "89XY");
  // Eight bytes are asked for and 17 - 14 = 3 are left. A short read still returns true, so
  // callers have to look at the count.
  ASSERT_TRUE(file->ReadAt(14, buffer, 8, &done));  // short only at the end
  EXPECT_EQ(std::string(buffer, done), "end");
  // An offset wholly past the end is no error either: success with a count of 0.
  ASSERT_TRUE(file->ReadAt(40, buffer, 8, &done));
  EXPECT_EQ(done, 0u);
  // Cleared first, so the code checked below must come from the refused write and not from an
  // earlier call.
  SetLastError(0);
  EXPECT_FALSE(file->WriteAt(0, "x", 1));  // opened for reading
  EXPECT_NE(GetLastError(), 0u);
}

TEST(FileAccess, UpdateKeepsTheContent) {
  TempDir dir(TempDir::Place::kSystem);
  const std::string path = dir / "video.mp4";
  WriteText(path, "moov-data");
  auto file = File::OpenForUpdate(path.c_str());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Size(), 9u);
  // Offset 9 is the old end, so the write extends the file to 9 + 5 = 14 bytes and leaves the
  // first nine alone.
  ASSERT_TRUE(file->WriteAt(9, "+more", 5));
  char head[4] = {};
  size_t done = 0;
  ASSERT_TRUE(file->ReadAt(0, head, 4, &done));
  EXPECT_EQ(std::string(head, done), "moov");
  ASSERT_TRUE(file->Close());
  EXPECT_EQ(ReadText(path), "moov-data+more");
}

TEST(FileAccess, OpenFailuresCarryWindowsCodes) {
  TempDir dir(TempDir::Place::kSystem);
  struct Case {
    const char* what;
    std::string path;
    uint32_t error;
  };
  // Reading and updating must give the same code for each case. The third shows that a folder
  // which exists is refused as such, not reported as missing.
  const Case cases[] = {
      {"a missing file", dir / "missing.mp4", kErrorFileNotFound},
      {"a missing folder", (dir.path() / "no-folder" / "missing.mp4").string(), kErrorPathNotFound},
      {"a folder", dir.path().string(), kErrorAccessDenied},
      {"no name", "", kErrorPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_FALSE(File::OpenForReading(c.path.c_str()));
    EXPECT_EQ(GetLastError(), c.error);
    SetLastError(0);
    EXPECT_FALSE(File::OpenForUpdate(c.path.c_str()));
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetLastError(0);
  // A null path is a bad argument, unlike the empty path above, which counts as a path that leads
  // nowhere.
  EXPECT_FALSE(File::OpenForReading(nullptr));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

TEST(FileAccess, ClosedFileIsRefused) {
  TempDir dir(TempDir::Place::kSystem);
  auto file = File::CreateOrTruncate((dir / "x").c_str());
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->Close());
  char byte = 0;
  size_t done = 0;
  // The first Close succeeded, so the file object is still there but holds no open file. A second
  // Close is refused like the other uses instead of passing quietly.
  for (bool failed : {!file->Write("x", 1), !file->WriteAt(0, "x", 1), !file->ReadAt(0, &byte, 1, &done),
                      !file->Size().has_value(), !file->Sync(), !file->Close()}) {
    EXPECT_TRUE(failed);
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
  }
}

TEST(FileAccess, TemporaryBesideReplacesTheTarget) {
  TempDir dir(TempDir::Place::kSystem);
  const std::string target = dir / "song.mp4";
  WriteText(target, "old");
  std::string name;
  auto file = File::CreateBeside(target.c_str(), &name);
  ASSERT_TRUE(file);
  // The name is the whole target name, the five characters ".tmp-" and six more, hence the 11
  // below. DeleteLeftoversBeside recognises leftovers by this same form, so the two must change
  // together.
  EXPECT_EQ(name.substr(0, target.size() + 5), target + ".tmp-");
  EXPECT_EQ(name.size(), target.size() + 11);
  ASSERT_TRUE(file->Write("new content", 11));
  ASSERT_TRUE(file->Close());
  EXPECT_EQ(ReadText(target), "old");  // nothing changes before the move

  ASSERT_TRUE(MoveFileReplacing(name.c_str(), target.c_str()));
  EXPECT_EQ(ReadText(target), "new content");
  EXPECT_FALSE(std::filesystem::exists(name));
  // A default-constructed directory iterator is the end, so this counts entries: one, the target,
  // with the temporary gone under its old name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(FileAccess, TemporaryNamesAreUniqueAndNeedNoTarget) {
  TempDir dir(TempDir::Place::kSystem);
  const std::string target = dir / "new.mp4";  // does not exist yet
  std::set<std::string> names;
  std::vector<File> files;
  for (int i = 0; i < 20; ++i) {
    std::string name;
    auto file = File::CreateBeside(target.c_str(), &name);
    ASSERT_TRUE(file);
    names.insert(name);
    // The open files are kept until all twenty exist, so each new name has to differ from those
    // already on disk.
    files.push_back(std::move(*file));
  }
  EXPECT_EQ(names.size(), 20u);
  files.clear();  // Windows moves no file that is open
  ASSERT_TRUE(MoveFileReplacing(names.begin()->c_str(), target.c_str()));
  EXPECT_TRUE(std::filesystem::exists(target));

  SetLastError(0);
  std::string name;
  // The target may be missing, but its folder may not. On failure the name stays empty, so a
  // caller has no temporary to clean up.
  EXPECT_FALSE(File::CreateBeside((dir.path() / "no-folder" / "x.mp4").string().c_str(), &name));
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);
  EXPECT_TRUE(name.empty());
}

TEST(FileAccess, ReplacingMoveFailures) {
  TempDir dir(TempDir::Place::kSystem);
  const std::string target = dir / "kept.mp4";
  WriteText(target, "kept");
  SetLastError(0);
  EXPECT_FALSE(MoveFileReplacing((dir / "missing").c_str(), target.c_str()));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  // The missing source must be noticed before the target is touched.
  EXPECT_EQ(ReadText(target), "kept");
  SetLastError(0);
  EXPECT_FALSE(MoveFileReplacing(nullptr, target.c_str()));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

// One export per output: a held path refuses every other taker at once with error 32 (another
// lock of this process too), other paths are free, and the lock file goes with the lock. A lock
// file nobody holds (its process was killed) is removed by the cleanup, a held one is not.
TEST(FileAccess, AnOutputLockIsHeldByOneAtATime) {
  TempDir dir(TempDir::Place::kSystem);
  const std::string path = dir / "song.mp4", lockFile = path + ".tmp-lock";
  {
    std::optional<OutputLock> held = OutputLock::Take(path.c_str());
    ASSERT_TRUE(held.has_value());
    EXPECT_TRUE(std::filesystem::exists(lockFile));
    SetLastError(0);
    // A second Take in the same process is refused too, so holding the lock is not a matter of
    // which process asks.
    EXPECT_FALSE(OutputLock::Take(path.c_str()).has_value());
    EXPECT_EQ(GetLastError(), kErrorSharingViolation);
    // This lock lives in a temporary and is released at the end of the statement, so the folder
    // holds one lock file again when the cleanup runs.
    EXPECT_TRUE(OutputLock::Take((dir / "other.mp4").c_str()).has_value());
    EXPECT_EQ(OutputLock::RemoveUnheld(dir.path().string().c_str()), 0u);
    EXPECT_TRUE(std::filesystem::exists(lockFile));
    // The move hands the lock over. Destroying the emptied source must neither release it nor
    // delete the file, which the next Take proves by failing.
    OutputLock moved = std::move(*held);
    held.reset();
    EXPECT_FALSE(OutputLock::Take(path.c_str()).has_value()) << "a moved lock is still held";
  }
  // Leaving the block destroyed the moved lock, and that removed its file.
  EXPECT_FALSE(std::filesystem::exists(lockFile));
  EXPECT_TRUE(OutputLock::Take(path.c_str()).has_value());
  // An empty file with the lock's name and no holder is what a killed process leaves. Of the three
  // files written here it alone is removed: the second has another ending, the third has content.
  WriteText(lockFile, "");
  WriteText(dir / "keep.tmp-lock.txt", "");
  WriteText(dir / "notes.tmp-lock", "someone's text");
  EXPECT_EQ(OutputLock::RemoveUnheld(dir.path().string().c_str()), 1u);
  EXPECT_FALSE(std::filesystem::exists(lockFile));
  EXPECT_TRUE(std::filesystem::exists(dir / "keep.tmp-lock.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir / "notes.tmp-lock")) << "not empty: no lock of ours";
}

}  // namespace
// This stands outside the unnamed namespace, whose helpers and TempDir are still visible here.
TEST(FileAccess, TruncateCutsAndAppendsGoOnFromThere) {
  TempDir dir(TempDir::Place::kSystem);
  const std::string path = dir / "cut.bin";
  WriteText(path, "0123456789");
  auto file = File::OpenForUpdate(path.c_str());
  ASSERT_TRUE(file);
  // Cutting to 4 leaves "0123". Writing at offset 4, the new end, gives six bytes, with nothing of
  // the old "456789" coming back.
  ASSERT_TRUE(file->Truncate(4));
  EXPECT_EQ(file->Size(), 4u);
  ASSERT_TRUE(file->WriteAt(4, "ab", 2));
  ASSERT_TRUE(file->Close());
  EXPECT_EQ(ReadText(path), "0123ab");
}

// Only names CreateBeside gives for the path are taken as leftovers.
TEST(FileAccess, LeftoversBesideAreTheTemporaryFilesOfThatPathOnly) {
  TempDir dir(TempDir::Place::kSystem);
  std::string made;
  ASSERT_TRUE(File::CreateBeside((dir / "song.mp4").c_str(), &made));
  // The last name is a temporary made beside a temporary: the suffix of ".tmp-" and six letters or
  // digits may repeat.
  const std::string gone[] = {made, dir / "song.mp4.tmp-abc123", dir / "song.mp4.tmp-abc123.tmp-z9z9z9"};
  // Each name misses the pattern in one way: no suffix, an underscore, five characters, seven,
  // another file's name, text after the suffix, text before the name.
  const std::string kept[] = {dir / "song.mp4",
                              dir / "song.mp4.tmp-ab_123",
                              dir / "song.mp4.tmp-abc12",
                              dir / "song.mp4.tmp-abc1234",
                              dir / "other.mp4.tmp-abc123",
                              dir / "song.mp4.tmp-abc123.bak",
                              dir / "xsong.mp4.tmp-abc123"};
  for (const auto& name : gone) WriteText(name, "x");
  for (const auto& name : kept) WriteText(name, "x");
  // "dir123" fits the six-character form, so the name alone would match. A folder is still left
  // alone and not counted in the 3.
  std::filesystem::create_directory(dir / "song.mp4.tmp-dir123");
  EXPECT_EQ(DeleteLeftoversBeside((dir / "song.mp4").c_str()), 3u);
  for (const auto& name : gone) EXPECT_FALSE(std::filesystem::exists(name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(name)) << name;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "song.mp4.tmp-dir123"));
}

}  // namespace platform
