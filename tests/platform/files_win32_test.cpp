// What the system itself refuses: devices are no files to read, folders are not deleted.
#include <gtest/gtest.h>
#include <windows.h>
#undef DeleteFile

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/last_error.h"
#include "tests/common/temp_dir.h"

namespace platform {
namespace {

using mp4_test::TempDir;

TEST(FilesWin32, DevicesAndFoldersAreRefused) {
  SetLastError(0);
  // NUL names the null device whatever the current folder is, so no file needs to be set up.
  EXPECT_FALSE(CanOpenForReading("NUL"));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);

  TempDir dir(TempDir::Place::kSystem);
  SetLastError(0);
  EXPECT_FALSE(DeleteFile(dir.path().string().c_str()));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
  // A folder gives no size at all, rather than 0, with the same code as the refused delete.
  EXPECT_EQ(GetFileSize(dir.path().string().c_str()), std::nullopt);
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
}

TEST(FilesWin32, AnOpenTargetIsNotReplaced) {
  TempDir dir(TempDir::Place::kSystem);
  const std::string target = dir / "song.mp4";
  // The File is a temporary and closes at the end of the statement, so the reader below is the one
  // handle left on the target.
  ASSERT_TRUE(File::CreateOrTruncate(target.c_str()));
  auto reader = File::OpenForReading(target.c_str());
  ASSERT_TRUE(reader);
  std::string name;
  auto file = File::CreateBeside(target.c_str(), &name);
  ASSERT_TRUE(file);
  // With the temporary closed, a refused move can only be due to the reader.
  ASSERT_TRUE(file->Close());
  SetLastError(0);
  EXPECT_FALSE(MoveFileReplacing(name.c_str(), target.c_str()));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  // Dropping the reader closes it. The second move then succeeds, which also shows that the failed
  // one left the temporary in place.
  reader.reset();
  EXPECT_TRUE(MoveFileReplacing(name.c_str(), target.c_str()));
}

// Paths past MAX_PATH reach the system in its long form; every call takes them.
TEST(FilesWin32, PathsPastMaxPathWork) {
  TempDir dir(TempDir::Place::kSystem);
  // Each part stays within the 255 characters a name may have, while the whole passes MAX_PATH,
  // which is 260: the parts below the temporary folder alone come to 1 + 120 + 1 + 120 + 1 + 60 +
  // 4 = 307.
  const std::string folder =
      PathText(dir.path()) + "\\" + std::string(120, 'a') + "\\" + std::string(120, 'b');
  const std::string path = folder + "\\" + std::string(60, 'c') + ".mp4";
  ASSERT_GT(path.size(), size_t(MAX_PATH));
  const std::filesystem::path system = FileSystemPath(path);
  // Searching backwards from position 0 can match there alone, so this tests for the prefix.
  // PathText takes it off again, which keeps the long form out of the paths callers see.
  EXPECT_EQ(system.native().rfind(L"\\\\?\\", 0), 0u);
  EXPECT_EQ(PathText(system), path);
  EXPECT_EQ(FileSystemPath(PathText(dir.path())).native(), dir.path().native());  // short: as it was
  std::error_code ec;
  ASSERT_TRUE(std::filesystem::create_directories(FileSystemPath(folder), ec)) << ec.message();

  auto file = File::CreateOrTruncate(path.c_str());
  ASSERT_TRUE(file) << GetLastError();
  ASSERT_TRUE(file->Write("data", 4));
  ASSERT_TRUE(file->Close());
  EXPECT_EQ(GetFileSize(path.c_str()), 4u);
  EXPECT_EQ(ExamineOutputTarget(path.c_str()), OutputTarget::File);
  std::string name;
  auto beside = File::CreateBeside(path.c_str(), &name);
  ASSERT_TRUE(beside) << GetLastError();
  ASSERT_TRUE(beside->Close());
  EXPECT_TRUE(MoveFileReplacing(name.c_str(), path.c_str())) << GetLastError();
  // The file held 4 bytes and the temporary none, so a size of 0 proves that the content was
  // replaced.
  EXPECT_EQ(GetFileSize(path.c_str()), 0u);
  // Making a temporary and dropping it leaves the one leftover that the cleanup must find by its
  // long path.
  ASSERT_TRUE(File::CreateBeside(path.c_str(), &name));
  EXPECT_EQ(DeleteLeftoversBeside(path.c_str()), 1u);
  EXPECT_TRUE(DeleteFile(path.c_str())) << GetLastError();
  EXPECT_FALSE(std::filesystem::exists(system));
}

// The file-system library's own narrow conversions do not agree with the code page (one way
// the C locale's bytes, the other UTF-8); these do.
TEST(FilesWin32, PathTextIsTheCodePagesBothWays) {
  // On other code pages these letters may have no bytes at all, so the expected text would not
  // hold.
  if (GetACP() != 1252 && GetACP() != CP_UTF8) GTEST_SKIP() << "code page " << GetACP();
  const std::wstring wide = L"caf\u00e9 \u00fc";
  // The two accented letters take one byte each in code page 1252 (E9, FC) and two each in UTF-8
  // (C3 A9, C3 BC).
  const std::string text = GetACP() == 1252 ? "caf\xE9 \xFC" : "caf\xC3\xA9 \xC3\xBC";
  EXPECT_EQ(PathText(std::filesystem::path(wide)), text);
  EXPECT_EQ(FileSystemPath(text).native(), wide);
  TempDir dir(TempDir::Place::kSystem);
  const std::string path = PathText(dir.path()) + "\\" + text + ".bin";
  ASSERT_TRUE(File::CreateOrTruncate(path.c_str()));
  // Looking the file up by its wide name shows that the name on disk is right, not merely that the
  // two conversions undo each other.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / (wide + L".bin")));
}

}  // namespace
}  // namespace platform
