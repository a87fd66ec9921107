// The search-path set-up's list arithmetic, and the same through the process's real PATH.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/environment.h"

namespace platform {
namespace {

// A string and not a character, so that + joins it to literals and strings alike.
const std::string kSep(1, kPathListSeparator);

TEST(SearchPath, FolderJoinsTheListOnce) {
  const std::string folder = std::string("shared") + kPathSeparator + "lib";
  // Leaves room for one separator and the folder: for a folder of 10 characters it is the limit
  // less 11. One more character in the list, as in the case with "q", and the result would be too
  // long.
  const std::string nearLimit(kEnvironmentValueLimit - 1 - folder.size(), 'p');
  struct Case {
    const char* what;
    std::optional<std::string> list;
    std::string folder;
    std::optional<std::string> result;  // absent: the list stays as it is
  };
  // A separator goes in only when the list is neither empty nor already ends in one, so a list of
  // two separators does not get a third.
  const Case cases[] = {
      {"unset: the folder alone", std::nullopt, folder, folder},
      {"empty: the folder alone", "", folder, folder},
      {"behind the separator", "a" + kSep + "b", folder, "a" + kSep + "b" + kSep + folder},
      {"ending in the separator: no empty entry", "a" + kSep, folder, "a" + kSep + folder},
      {"a list of separators only", kSep + kSep, folder, kSep + kSep + folder},
      {"an empty folder appends nothing", "a", "", std::nullopt},
      {"up to the limit", nearLimit, folder, nearLimit + kSep + folder},
      {"past the limit nothing changes", nearLimit + "q", folder, std::nullopt},
      {"the same folder again is appended again", folder, folder, folder + kSep + folder},
  };
  // Guards the sum behind the two limit cases; if it were off, they would no longer test the
  // boundary.
  ASSERT_EQ((nearLimit + kSep + folder).size(), kEnvironmentValueLimit);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PathListWith(c.list, c.folder), c.result);
  }
}

// Puts the process's PATH back as it was.
class ProcessPath : public ::testing::Test {
 protected:
  // If PATH was unset at the start, null removes it again, which is not the same as setting it
  // empty.
  void TearDown() override { SetEnvironmentVariable("PATH", saved_ ? saved_->c_str() : nullptr); }

 private:
  // Read while the fixture is built, before the test body can change PATH.
  std::optional<std::string> saved_ = GetEnvironmentVariable("PATH");
};

TEST_F(ProcessPath, UnsetEmptyAndEndingInTheSeparator) {
  const std::string folder = "plug-in folder";
  // Null removes the variable. The append must then give the folder alone, just as it does for an
  // empty value below.
  ASSERT_TRUE(SetEnvironmentVariable("PATH", nullptr));
  EXPECT_TRUE(AppendToSearchPath(folder));
  EXPECT_EQ(GetEnvironmentVariable("PATH"), folder);

  ASSERT_TRUE(SetEnvironmentVariable("PATH", ""));
  EXPECT_TRUE(AppendToSearchPath(folder));
  EXPECT_EQ(GetEnvironmentVariable("PATH"), folder);

  ASSERT_TRUE(SetEnvironmentVariable("PATH", ("first" + kSep).c_str()));
  EXPECT_TRUE(AppendToSearchPath(folder));
  EXPECT_EQ(GetEnvironmentVariable("PATH"), "first" + kSep + folder);
  EXPECT_TRUE(AppendToSearchPath(folder));  // every load appends once more
  EXPECT_EQ(GetEnvironmentVariable("PATH"), "first" + kSep + folder + kSep + folder);
}

TEST_F(ProcessPath, NearTheLimitTheWholeValueStays) {
  const std::string folder = "lib";
  // The limit less 4: one separator and the three letters of "lib" fill the value exactly.
  const std::string old(kEnvironmentValueLimit - 1 - folder.size(), 'x');
  ASSERT_TRUE(SetEnvironmentVariable("PATH", old.c_str()));
  EXPECT_TRUE(AppendToSearchPath(folder));
  const std::optional<std::string> path = GetEnvironmentVariable("PATH");
  ASSERT_TRUE(path);
  EXPECT_EQ(path->size(), kEnvironmentValueLimit);
  EXPECT_EQ(*path, old + kSep + folder);

  EXPECT_FALSE(AppendToSearchPath(folder));  // one more would pass the limit
  // A refused append leaves the value whole, neither cut short nor partly extended.
  EXPECT_EQ(GetEnvironmentVariable("PATH"), path);
}

}  // namespace
}  // namespace platform
