/*
 * Checks how errno values become Windows error codes, which words describe those codes, and that
 * each thread has a last error of its own.
 */
#include "platform/last_error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace platform {
namespace {

TEST(LastError, ErrnoMapsToWindowsCodes) {
  struct Case {
    int err;
    uint32_t code;
    const char* meaning;
  };
  const Case cases[] = {
      {0, 0, "success"},
      {ENOENT, 2, "file not found"},
      {ENOTDIR, 3, "folder not found"},
      {EACCES, 5, "access denied"},
      {EPERM, 5, "access denied"},
      {EISDIR, 5, "access denied"},
      {EEXIST, 80, "file exists"},
      {ENOSPC, 112, "disk full"},
      {EDQUOT, 112, "disk full"},
      {EINVAL, 87, "invalid parameter"},
      {ENOMEM, 8, "not enough memory"},
      {EMFILE, 4, "too many open files"},
      {EROFS, 19, "medium is write-protected"},
      {ENAMETOOLONG, 206, "file name too long"},
      {EIO, 1117, "input/output error"},
      {EHOSTUNREACH, 31, "general failure"},  // not in the table
  };
  // Several errno values share a code, such as EACCES, EPERM and EISDIR with 5, so errno cannot be
  // recovered from it. The table holds plain numbers, so a changed constant would show up here.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::strerror(c.err));
    EXPECT_EQ(ErrorFromErrno(c.err), c.code);
    EXPECT_STREQ(ErrorMeaning(c.code), c.meaning);
  }
  EXPECT_STREQ(ErrorMeaning(kErrorMoreData), "more data is available");
  EXPECT_STREQ(ErrorMeaning(kErrorModNotFound), "module not found");
  EXPECT_STREQ(ErrorMeaning(99999), "unknown error");
}

TEST(LastError, ValueBelongsToTheThread) {
  SetLastErrorFromErrno(ENOSPC);
  // Starts at 1, so the 0 expected below must have been read by the other thread.
  uint32_t seenByOther = 1;
  std::thread other([&] {
    seenByOther = GetLastError();
    SetLastError(kErrorAccessDenied);
  });
  // After the join seenByOther can be read without a race, and the other thread has already set
  // its own code, which must not show here.
  other.join();
  EXPECT_EQ(seenByOther, 0u);
  EXPECT_EQ(GetLastError(), kErrorDiskFull);
}

}  // namespace
}  // namespace platform
