/*
 * Checks the file calls against what a POSIX system offers: permission bits, owners, pipes, device
 * nodes, symbolic links and forked processes. Where a test needs files it makes them in a
 * temporary folder of its own, sets them up with streams or direct system calls, then makes the
 * call and compares the outcome with the Windows error code left in the last error. That code is
 * shared state, so it has to be read before another call can replace it. Some outcomes depend on
 * the user running the tests, so two tests ask for the superuser and act accordingly.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <optional>
#include <csignal>
#include <fstream>

#include "platform/last_error.h"
#include "tests/common/temp_dir.h"

namespace platform {
namespace {

using mp4_test::TempDir;

// The file is closed when the statement ends, so a chmod or an open on the next line meets the
// finished content.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(Files, OpenForReadingFailuresCarryWindowsCodes) {
  TempDir dir;
  WriteText(dir / "plain.mp4", "x");
  WriteText(dir / "plain-as-folder", "x");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  struct Case {
    std::string path;
    uint32_t error;  // 0: opens
  };
  // The fourth path goes through a plain file as if it were a folder. Linux reports that
  // differently from a missing folder, yet both must come out as path not found.
  const Case cases[] = {
      {dir / "plain.mp4", 0},
      {dir / "missing.mp4", kErrorFileNotFound},
      {dir / "no-folder/missing.mp4", kErrorPathNotFound},
      {dir / "plain-as-folder/x.mp4", kErrorPathNotFound},
      {dir.path().string(), kErrorAccessDenied},  // a folder
      {dir / "pipe", kErrorAccessDenied},         // would wait for a writer
      {"", kErrorPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // For the file that opens, the expected code is 0, so this reset also checks that success
    // leaves the last error alone.
    SetLastError(0);
    EXPECT_EQ(CanOpenForReading(c.path.c_str()), c.error == 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetLastError(0);
  EXPECT_FALSE(CanOpenForReading(nullptr));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

// The superuser reads anything, so then the check runs in a child that has given that up.
TEST(Files, UnreadableFileIsAccessDenied) {
  TempDir dir;
  WriteText(dir / "locked", "x");
  ASSERT_EQ(::chmod((dir / "locked").c_str(), 0), 0);
  // The child below runs as another user and must be able to enter the folder. Otherwise the
  // folder would cause the refusal, and the file's own mode would go untested.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const auto check = [&] {
    return !CanOpenForReading((dir / "locked").c_str()) && GetLastError() == kErrorAccessDenied;
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(check());
    return;
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The group goes first, because after setuid the process may no longer change it. _exit ends the
  // child without running destructors, so its copy of TempDir does not delete the folder the
  // parent still uses.
  if (child == 0) ::_exit(::setgid(65534) == 0 && ::setuid(65534) == 0 && check() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by a signal has no exit status worth reading, so a normal exit is required
  // first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Files, CreateTruncatesWritesAndReportsSizeAndTime) {
  TempDir dir;
  const std::string path = dir / "out.aac";
  WriteText(path, "previous content that is long");
  {
    auto file = File::CreateOrTruncate(path.c_str());
    ASSERT_TRUE(file);
    // The old content is gone as soon as the file is created, before the first write.
    EXPECT_EQ(GetFileSize(path.c_str()), 0u);
    ASSERT_TRUE(file->Write("abc", 3));
    ASSERT_TRUE(file->Write("defg", 4));
    ASSERT_TRUE(file->Close());
    EXPECT_FALSE(file->Write("x", 1));  // closed
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
  }
  // 3 + 4 bytes: the second write went behind the first, and the refused one added nothing.
  EXPECT_EQ(GetFileSize(path.c_str()), 7u);

  // The fields are access time, then modification time. They differ so that returning the wrong
  // one would show.
  const utimbuf times{1000000000, 1234567890};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
  EXPECT_EQ(GetLastWriteTime(path.c_str()), std::time_t(1234567890));

  SetLastError(0);
  // No value means there is no answer, which keeps a missing file apart from an empty one, whose
  // size is 0.
  EXPECT_EQ(GetFileSize((dir / "missing").c_str()), std::nullopt);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  EXPECT_EQ(GetLastWriteTime(dir.path().c_str()), std::nullopt);
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
}

TEST(Files, CreateFailuresCarryWindowsCodes) {
  TempDir dir;
  SetLastError(0);
  EXPECT_FALSE(File::CreateOrTruncate((dir / "no-folder/out.mp4").c_str()));
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);
  // The last error is not cleared in between, but the expected code differs from the one before,
  // so a stale value cannot pass.
  EXPECT_FALSE(File::CreateOrTruncate(dir.path().c_str()));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
}

TEST(Files, FullDiskIsReported) {
  // On Linux this device opens normally and fails each write for lack of space, so the error has
  // to come from Write itself.
  auto file = File::CreateOrTruncate("/dev/full");
  if (!file) GTEST_SKIP() << "no /dev/full here";
  SetLastError(0);
  EXPECT_FALSE(file->Write("data", 4));
  EXPECT_EQ(GetLastError(), kErrorDiskFull);
}

TEST(Files, DeleteRemovesFilesOnly) {
  TempDir dir;
  const std::string path = dir / "gone.mp4";
  WriteText(path, "x");
  EXPECT_TRUE(DeleteFile(path.c_str()));
  EXPECT_FALSE(CanOpenForReading(path.c_str()));
  SetLastError(0);
  EXPECT_FALSE(DeleteFile(path.c_str()));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  // A folder is refused even when it is empty, and it must still be there afterwards.
  EXPECT_FALSE(DeleteFile(dir.path().c_str()));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
  // A pipe (like a device node) belongs to the system, not to whoever names it as output.
  const std::string pipe = dir / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  SetLastError(0);
  EXPECT_FALSE(DeleteFile(pipe.c_str()));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

TEST(Files, DevicesAreNoFilesToRead) {
  SetLastError(0);
  EXPECT_FALSE(CanOpenForReading("/dev/null"));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
}

TEST(Files, TemporaryBesideTakesTheTargetsPermissions) {
  TempDir dir;
  const std::string target = dir / "shared.mp4";
  WriteText(target, "x");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  std::string name;
  ASSERT_TRUE(File::CreateBeside(target.c_str(), &name));
  struct stat info {};
  // The returned File was dropped at once, but the file stays on disk under its name. The mask
  // 07777 below strips the file type from the mode and leaves the permission bits.
  ASSERT_EQ(::stat(name.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // Without a target, what a plain create gives.
  const mode_t mask = ::umask(022);
  const std::string fresh = dir / "fresh.mp4";
  ASSERT_TRUE(File::CreateBeside(fresh.c_str(), &name));
  ::umask(mask);
  ASSERT_EQ(::stat(name.c_str(), &info), 0);
  // A plain create asks for 0666, and the umask of 022 takes the write bits from group and others:
  // 0644. The mask belongs to the whole process, so it was put back right after the call.
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// Another process holding the path refuses this one with error 32; once it is killed, the
// lock it left is taken over.
TEST(Files, AnOutputLockOfAKilledProcessIsTakenOver) {
  TempDir dir;
  const std::string path = dir / "song.mp4";
  // The pipe orders the two processes: the parent's read blocks until the child has tried to take
  // the lock, so no sleep is needed.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::optional<OutputLock> held = OutputLock::Take(path.c_str());
    // 1 says the lock was taken, 0 that it was refused. The child then waits, still holding it,
    // until it is killed.
    const char byte = held ? 1 : 0;
    (void)!::write(ready[1], &byte, 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  EXPECT_FALSE(OutputLock::Take(path.c_str()).has_value());
  EXPECT_EQ(GetLastError(), kErrorSharingViolation);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // SIGKILL runs no destructors, so the file stays, while the system drops the dead process's hold
  // on it. An existing lock file alone therefore does not mean the path is taken.
  EXPECT_TRUE(std::filesystem::exists(path + ".tmp-lock"));
  // The lock is taken and released within the statement, and the release removes the file the dead
  // process left.
  EXPECT_TRUE(OutputLock::Take(path.c_str()).has_value());
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp-lock"));
  ::close(ready[0]);
  ::close(ready[1]);
}

// A rewritten file that replaces another keeps its owner and group (here as the superuser).
TEST(Files, TemporaryBesideTakesTheTargetsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser gives files away";
  TempDir dir;
  const std::string path = dir / "video.mp4";
  WriteText(path, "old");
  // Plain numbers are enough here; the system needs no account with these ids.
  ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  std::string name;
  ASSERT_TRUE(File::CreateBeside(path.c_str(), &name).has_value());
  struct stat info {};
  ASSERT_EQ(::stat(name.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 1234u);
  EXPECT_EQ(info.st_gid, 5678u);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

}  // namespace
// What an export may do at its output path: write a new file, replace one, or neither.
TEST(Files, OutputTargetsByWhatIsThere) {
  TempDir dir;
  std::ofstream(dir / "file") << "x";
  std::ofstream(dir / "locked") << "x";
  ::chmod((dir / "locked").c_str(), 0444);
  ::symlink((dir / "file").c_str(), (dir / "link").c_str());
  ::symlink((dir / "gone").c_str(), (dir / "dangling").c_str());
  // A link is judged by what it points to, but a dangling one is Other, not Missing. A missing
  // folder still counts as Missing. The superuser could write to the 0444 file, so ReadOnly has to
  // follow from the mode bits for this to hold under every user.
  struct Case {
    std::string path;
    OutputTarget target;
  } const cases[] = {
      {dir / "missing", OutputTarget::Missing},
      {dir / "no-folder/missing", OutputTarget::Missing},
      {dir / "file", OutputTarget::File},
      {dir / "link", OutputTarget::File},
      {dir / "locked", OutputTarget::ReadOnly},
      {dir / "dangling", OutputTarget::Other},
      {dir.path().string(), OutputTarget::Other},
      {"/dev/null", OutputTarget::Other},
      {"", OutputTarget::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(ExamineOutputTarget(c.path.c_str()), c.target) << c.path;
}

// As on Windows, a move does not replace a read-only file.
TEST(Files, MoveDoesNotReplaceAReadOnlyFile) {
  TempDir dir;
  std::ofstream(dir / "new") << "new";
  std::ofstream(dir / "old") << "old";
  ::chmod((dir / "old").c_str(), 0444);
  // A POSIX rename asks for rights on the folder and not on the file it replaces, so without a
  // check of its own the call would overwrite the 0444 file.
  EXPECT_FALSE(MoveFileReplacing((dir / "new").c_str(), (dir / "old").c_str()));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  std::ifstream old(dir / "old");
  std::string text;
  old >> text;
  EXPECT_EQ(text, "old");
  ::chmod((dir / "old").c_str(), 0644);
  // The refused move left its source in place, so the same call works once the target is writable.
  EXPECT_TRUE(MoveFileReplacing((dir / "new").c_str(), (dir / "old").c_str()));
}

}  // namespace platform
