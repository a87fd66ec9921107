// What the system itself refuses: devices are no files to read, folders are not deleted.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/last_error.h"
#include "tests/platform/temp_dir.h"

namespace platform {
namespace {

TEST(FilesWin32, DevicesAndFoldersAreRefused) {
  SetLastError(0);
  // NUL is the name Windows reserves for its null device, so this case needs no file on disk.
  EXPECT_FALSE(CanOpenForReading("NUL"));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);

  platform_test::TempDir dir;
  SetLastError(0);
  EXPECT_FALSE(DeleteFile(dir.path().string().c_str()));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
  EXPECT_EQ(GetFileSize(dir.path().string().c_str()), std::nullopt);
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
}

TEST(FilesWin32, AnOpenTargetIsNotReplaced) {
  platform_test::TempDir dir;
  const std::string target = dir / "song.mp4";
  // The File is a temporary and is closed again at once, which leaves the reader below as the only
  // holder of the target.
  ASSERT_TRUE(File::CreateOrTruncate(target.c_str()));
  auto reader = File::OpenForReading(target.c_str());
  ASSERT_TRUE(reader);
  std::string name;
  auto file = File::CreateBeside(target.c_str(), &name);
  ASSERT_TRUE(file);
  // With the temporary file closed, the open reader is the one reason left for the move to be
  // refused.
  ASSERT_TRUE(file->Close());
  SetLastError(0);
  EXPECT_FALSE(MoveFileReplacing(name.c_str(), target.c_str()));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  // Dropping the reader closes its handle. The refused move has kept the temporary file, so the
  // same call can now succeed.
  reader.reset();
  EXPECT_TRUE(MoveFileReplacing(name.c_str(), target.c_str()));
}

}  // namespace
}  // namespace platform
