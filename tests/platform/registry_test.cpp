/*
 * Runs the registry calls against the text files that stand for the hives, user.reg and
 * system.reg. The fixture points QUARN_REGISTRY_DIR at a fresh folder, so its tests start without
 * hives and leave the user's own alone. Data is followed both ways: values set through a key are
 * looked for in the file, and text written straight to the file is read back through a key. Two
 * tests fork, one to have two writers at once and one to stop a save before its rename. The last
 * test leaves the fixture aside to check where the user hive goes when that variable is not set.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/last_error.h"
#include "platform/registry_model.h"
#include "tests/common/temp_dir.h"

namespace platform {
namespace {

using mp4_test::TempDir;

// Reads the bytes as they are, so two results can be compared to tell whether a hive changed. A
// missing file gives empty text.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every registry test works on hives in a folder of its own.
class Registry : public ::testing::Test {
 protected:
  // The final 1 replaces a value that is already set, so a variable from the surrounding shell
  // cannot lead the tests to real hives.
  void SetUp() override { ::setenv("QUARN_REGISTRY_DIR", dir_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("QUARN_REGISTRY_DIR"); }

  std::string UserHive() const { return dir_ / "user.reg"; }

  // Opens the key anew by path for each query, so the answer does not rest on a handle the test
  // still holds. Every failure, a wrong type or size included, comes back as 0xFFFFFFFF, so tests
  // must not store that number as a value.
  uint32_t QueryDword(Hive hive, const char* subkey, const char* name) {
    RegKey key{};
    if (RegOpenKey(hive, subkey, KEY_READ, &key) != 0) return 0xFFFFFFFF;
    // The size goes in as the room in the buffer and comes out as the size of the value.
    uint32_t value = 0xFFFFFFFF, type = 0, size = 4;
    const uint32_t result = RegQueryValue(key, name, &type, reinterpret_cast<uint8_t*>(&value), &size);
    RegCloseKey(key);
    return result == 0 && type == REG_DWORD && size == 4 ? value : 0xFFFFFFFF;
  }

  TempDir dir_;
};

// The trailing backslash adds an empty component to the path, which lookups skip.
constexpr const char* kSettingsKey = "Software\\Host\\Product\\MPEG-4 Advanced Audio Coding (AAC)\\";

TEST_F(Registry, RoundTripThroughCreateSetQueryAndClose) {
  RegKey key{};
  EXPECT_EQ(RegOpenKey(Hive::CurrentUser, kSettingsKey, KEY_READ, &key), kErrorFileNotFound);
  // A failed open leaves a null key, which the other calls refuse, and not an undefined one.
  EXPECT_EQ(key, nullptr);
  ASSERT_EQ(RegCreateKey(Hive::CurrentUser, kSettingsKey, &key), 0u);
  EXPECT_EQ(RegSetValueDword(key, "DefBitRate", 128), 0u);
  EXPECT_EQ(RegSetValueString(key, "Name", "abc"), 0u);
  EXPECT_EQ(RegCloseKey(key), 0u);
  EXPECT_EQ(RegCloseKey(key), kErrorInvalidHandle);  // closed handles are refused, not used

  // Case and empty components do not matter; parents exist.
  EXPECT_EQ(QueryDword(Hive::CurrentUser, "software\\HOST\\\\product\\mpeg-4 advanced audio coding (aac)",
                       "defbitrate"),
            128u);
  // Creating the deep key made the keys above it too, so they can be opened on their own.
  ASSERT_EQ(RegOpenKey(Hive::CurrentUser, "Software\\Host", KEY_READ, &key), 0u);
  RegCloseKey(key);

  ASSERT_EQ(RegOpenKey(Hive::CurrentUser, kSettingsKey, KEY_READ, &key), 0u);
  uint8_t buffer[8] = {};
  uint32_t type = 0, size = 3;
  EXPECT_EQ(RegQueryValue(key, "Name", &type, buffer, &size), kErrorMoreData);  // "abc" needs 4 bytes
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(buffer[0], 0);  // a failed query leaves the buffer alone
  // Exactly enough: three letters and the zero byte, which counts as part of a stored string.
  size = 4;
  EXPECT_EQ(RegQueryValue(key, "Name", &type, buffer, &size), 0u);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "abc");
  // Without a buffer a size of 0 is no shortage; the call succeeds and reports 4, the size of a
  // DWORD.
  size = 0;
  EXPECT_EQ(RegQueryValue(key, "DefBitRate", nullptr, nullptr, &size), 0u);  // size alone
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(RegQueryValue(key, "Missing", &type, buffer, &size), kErrorFileNotFound);
  EXPECT_EQ(RegQueryValue(key, "Name", &type, buffer, nullptr), kErrorInvalidParameter);
  EXPECT_EQ(RegSetValueDword(key, "DefBitRate", 1), kErrorAccessDenied);  // opened for reading
  RegCloseKey(key);
  // The refused write must not have reached the file, so the first value is still read.
  EXPECT_EQ(QueryDword(Hive::CurrentUser, kSettingsKey, "DefBitRate"), 128u);

  // The other hive is another file.
  EXPECT_EQ(RegOpenKey(Hive::LocalMachine, kSettingsKey, KEY_READ, &key), kErrorFileNotFound);
  EXPECT_TRUE(ReadFile(UserHive()).find("[HKEY_CURRENT_USER\\Software\\Host\\Product") != std::string::npos);
}

TEST_F(Registry, BadArgumentsAreRefused) {
  RegKey key{};
  EXPECT_EQ(RegOpenKey(Hive::CurrentUser, "a", KEY_READ, nullptr), kErrorInvalidParameter);
  // The hive is text with one key or value to a line, so a line break in a key path or value name
  // would split the entry. It is refused before it can be written.
  EXPECT_EQ(RegCreateKey(Hive::CurrentUser, "line\nbreak", &key), kErrorInvalidParameter);
  ASSERT_EQ(RegCreateKey(Hive::CurrentUser, "Software\\T", &key), 0u);
  // Null data with a length of 4 promises bytes that are not there.
  EXPECT_EQ(RegSetValue(key, "x", REG_BINARY, nullptr, 4), kErrorInvalidParameter);
  EXPECT_EQ(RegSetValueDword(key, "two\nlines", 1), kErrorInvalidParameter);
  EXPECT_EQ(RegSetValueString(key, "x", nullptr), kErrorInvalidParameter);
  RegCloseKey(key);
  uint32_t size = 4;
  EXPECT_EQ(RegQueryValue(nullptr, "x", nullptr, nullptr, &size), kErrorInvalidHandle);
  // The variable still holds the handle closed above. It must be recognised as closed, just as
  // null is.
  EXPECT_EQ(RegSetValueDword(key, "x", 1), kErrorInvalidHandle);
  EXPECT_EQ(RegCloseKey(nullptr), kErrorInvalidHandle);
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
}

TEST_F(Registry, ValuesOfAnotherWriterAreSeenAtOnce) {
  RegKey reader{};
  RegKey writer{};
  ASSERT_EQ(RegCreateKey(Hive::LocalMachine, "SOFTWARE\\Vantor\\Shared", &writer), 0u);
  // The reader is opened before the value exists. It must find it later without being reopened, so
  // a key cannot work from a copy made when it was opened.
  ASSERT_EQ(RegOpenKey(Hive::LocalMachine, "SOFTWARE\\Vantor\\Shared", KEY_READ, &reader), 0u);
  char folder[4096] = {};
  uint32_t size = sizeof folder;
  EXPECT_EQ(RegQueryValue(reader, "Lib", nullptr, reinterpret_cast<uint8_t*>(folder), &size),
            kErrorFileNotFound);
  ASSERT_EQ(RegSetValueString(writer, "Lib", "/opt/shared lib"), 0u);
  // The failed query may have changed the size, so the full room is given again.
  size = sizeof folder;
  EXPECT_EQ(RegQueryValue(reader, "Lib", nullptr, reinterpret_cast<uint8_t*>(folder), &size), 0u);
  EXPECT_STREQ(folder, "/opt/shared lib");
  RegCloseKey(reader);
  RegCloseKey(writer);
  // The machine's hive is its own file, and a string is stored there in quotes.
  EXPECT_NE(ReadFile(dir_ / "system.reg").find("\"Lib\"=\"/opt/shared lib\""), std::string::npos);
}

TEST_F(Registry, DamagedHiveOnDiskIsReadAndKeptOnSave) {
  // The text mixes what a foreign editor may leave: a byte order mark, Windows line ends, a line
  // that is no value, a type the tests do not otherwise use, and a last line without an end.
  const std::string damaged =
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\V]\r\n"
      "\"A\"=dword:00000007\r\n"
      "this line is not a value\r\n"
      "\"Odd\"=hex(b):01,02,03,04,05,06,07,08\r\n"
      "\"Q\"=\"a \\\"quoted\\\" word\"";  // no final newline
  std::ofstream(UserHive(), std::ios::binary) << damaged;
  EXPECT_EQ(QueryDword(Hive::CurrentUser, "Software\\V", "A"), 7u);
  RegKey key{};
  ASSERT_EQ(RegOpenKey(Hive::CurrentUser, "Software\\V", KEY_ALL_ACCESS, &key), 0u);
  char text[32] = {};
  uint32_t size = sizeof text;
  EXPECT_EQ(RegQueryValue(key, "Q", nullptr, reinterpret_cast<uint8_t*>(text), &size), 0u);
  // In the file quotes inside a string carry a backslash; the query gives them back without it.
  EXPECT_STREQ(text, "a \"quoted\" word");
  // Adding one value saves the hive again. The lines checked below, even the one that is no value,
  // have to come through that save as they were.
  ASSERT_EQ(RegSetValueDword(key, "B", 9), 0u);
  RegCloseKey(key);
  const std::string saved = ReadFile(UserHive());
  for (const char* kept :
       {"\"A\"=dword:00000007", "this line is not a value", "\"Odd\"=hex(b):01,02,03,04,05,06,07,08",
        "\"Q\"=\"a \\\"quoted\\\" word\"", "\"B\"=dword:00000009"})
    EXPECT_NE(saved.find(kept), std::string::npos) << kept << "\n" << saved;
}

TEST_F(Registry, UnreadableHiveIsNeverOverwritten) {
  std::filesystem::create_directory(UserHive());  // a folder where the hive should be
  RegKey key{};
  // Which error comes back is left open. What matters is that a hive that cannot be read is not
  // taken for an empty one, since saving that would wipe the settings.
  EXPECT_NE(RegCreateKey(Hive::CurrentUser, "Software\\X", &key), 0u);
  EXPECT_EQ(key, nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(UserHive()));
}

// Each child sets its own values many times over; without the lock, read-change-write by one
// would drop what the other just wrote.
TEST_F(Registry, TwoProcessesWritingAtOnceBothSurvive) {
  constexpr int kValues = 40;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    // Each child opens its own key after the fork and leaves through _exit, so it runs no test
    // code of the parent. Exit codes 2 and 3 tell a failed create from a failed write.
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      RegKey key{};
      if (RegCreateKey(Hive::CurrentUser, "Software\\Race", &key) != 0) ::_exit(2);
      for (int i = 0; i < kValues; ++i) {
        const std::string name = (c == 0 ? "first" : "second") + std::to_string(i);
        // The first child stores 0 to 39 and the second 1000 to 1039 under names of its own, so a
        // missing or foreign number points to the writer that lost it.
        if (RegSetValueDword(key, name.c_str(), static_cast<uint32_t>(c * 1000 + i)) != 0) ::_exit(3);
      }
      ::_exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  for (int i = 0; i < kValues; ++i) {
    // All 80 values must be there. Had one process saved over a state it read too early, some of
    // the other's would be gone.
    EXPECT_EQ(QueryDword(Hive::CurrentUser, "Software\\Race", ("first" + std::to_string(i)).c_str()),
              static_cast<uint32_t>(i));
    EXPECT_EQ(QueryDword(Hive::CurrentUser, "Software\\Race", ("second" + std::to_string(i)).c_str()),
              static_cast<uint32_t>(1000 + i));
  }
}

TEST_F(Registry, SaveKilledHalfWayLeavesThePreviousHive) {
  RegKey key{};
  ASSERT_EQ(RegCreateKey(Hive::CurrentUser, "Software\\Crash", &key), 0u);
  ASSERT_EQ(RegSetValueDword(key, "Kept", 1), 0u);
  // Taken after the last good save; the hive must equal this byte for byte once the child is dead.
  const std::string before = ReadFile(UserHive());

  // The child inherits the open key. It sets the hook in its own environment, so saves in the
  // parent are not stopped.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("QUARN_REGISTRY_TEST_HOOK", "stop-before-rename", 1);
    RegSetValueDword(key, "Lost", 2);  // stops itself before the rename
    ::_exit(0);
  }
  int status = 0;
  // WUNTRACED makes the wait return when the child stops; without it the parent would wait for an
  // exit that does not come.
  ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  // The new hive is complete in the temporary file, and not yet in place.
  EXPECT_NE(ReadFile(UserHive() + ".tmp").find("\"Lost\"=dword:00000002"), std::string::npos);
  ::kill(child, SIGKILL);
  // The first wait only reported the stop. This one collects the killed child and makes sure it is
  // gone before the hive is checked.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(ReadFile(UserHive()), before);
  EXPECT_EQ(QueryDword(Hive::CurrentUser, "Software\\Crash", "Lost"), 0xFFFFFFFFu);
  // The dead writer's lock is gone with it; the next save goes through.
  ASSERT_EQ(RegSetValueDword(key, "After", 3), 0u);
  // The later save started from the old hive, so the earlier value is still there, and the
  // temporary file left behind did not get in its way.
  EXPECT_EQ(QueryDword(Hive::CurrentUser, "Software\\Crash", "Kept"), 1u);
  EXPECT_EQ(QueryDword(Hive::CurrentUser, "Software\\Crash", "After"), 3u);
  RegCloseKey(key);
}

TEST_F(Registry, BatchLandsWholeOrNotAtAll) {
  RegKey key{};
  ASSERT_EQ(RegCreateKey(Hive::CurrentUser, "Software\\Batch", &key), 0u);
  // A DWORD is passed as its bytes, lowest first, so these are 1 and 2.
  const uint8_t one[4] = {1, 0, 0, 0}, two[4] = {2, 0, 0, 0};
  // An entry without a name means the key's default value. Null data is accepted here because its
  // length is 0.
  const RegValueWrite good[] = {
      {"A", REG_DWORD, one, 4}, {"B", REG_DWORD, two, 4}, {nullptr, REG_SZ, nullptr, 0}};
  ASSERT_EQ(RegSetValues(key, good, 3), 0u);
  EXPECT_EQ(QueryDword(Hive::CurrentUser, "Software\\Batch", "A"), 1u);
  EXPECT_EQ(QueryDword(Hive::CurrentUser, "Software\\Batch", "B"), 2u);
  const std::string before = ReadFile(UserHive());

  // One entry the hive cannot hold refuses the batch before anything is written.
  const RegValueWrite bad[][2] = {
      {{"A", REG_DWORD, two, 4}, {"line\nbreak", REG_DWORD, one, 4}},
      {{"A", REG_DWORD, two, 4}, {"B", REG_DWORD, nullptr, 4}},
  };
  // In both batches the first entry is valid and would change A from 1 to 2. If entries were saved
  // one by one, the file would differ from the copy taken before.
  for (const auto& batch : bad) {
    EXPECT_EQ(RegSetValues(key, batch, 2), kErrorInvalidParameter);
    EXPECT_EQ(ReadFile(UserHive()), before);
  }
  EXPECT_EQ(RegSetValues(key, nullptr, 1), kErrorInvalidParameter);
  // No entries is a valid batch that does nothing, so the null pointer is not looked at.
  EXPECT_EQ(RegSetValues(key, nullptr, 0), 0u);
  RegCloseKey(key);

  RegKey readOnly{};
  ASSERT_EQ(RegOpenKey(Hive::CurrentUser, "Software\\Batch", KEY_READ, &readOnly), 0u);
  EXPECT_EQ(RegSetValues(readOnly, good, 1), kErrorAccessDenied);
  RegCloseKey(readOnly);
}

// The kept parse of a hive is used only while the file is what it was: a rewrite in place
// with the same size (as an editor saves) is seen at the next call.
TEST_F(Registry, RewriteInPlaceIsSeen) {
  // The number is padded with seven zeros and one digit, so values up to 9 give texts of equal
  // length.
  const auto hive = [](int value) {
    return std::string(registry::kHeader) + "\n\n[HKEY_CURRENT_USER\\Software\\V]\n\"A\"=dword:0000000" +
           std::to_string(value) + "\n";
  };
  std::ofstream(UserHive(), std::ios::binary) << hive(1);
  EXPECT_EQ(QueryDword(Hive::CurrentUser, "Software\\V", "A"), 1u);
  for (int value = 2; value < 5; ++value) {
    // Opening for both reading and writing does not cut the file, so the bytes are replaced in the
    // same file and its size stays the same. Comparing the size alone would keep serving the old
    // value.
    std::fstream(UserHive(), std::ios::binary | std::ios::in | std::ios::out) << hive(value);
    EXPECT_EQ(QueryDword(Hive::CurrentUser, "Software\\V", "A"), static_cast<uint32_t>(value));
  }
}

// Settings take a few kilobytes; a hive of megabytes is refused as too large, not parsed, and
// never replaced.
TEST_F(Registry, HiveOverTheCapIsRefused) {
  std::string big = std::string(registry::kHeader) + "\n\n[HKEY_CURRENT_USER\\Software\\V]\n";
  big += "\"A\"=dword:00000001\n";
  // 4u << 20 is 4,194,304 bytes. The loop adds comment lines until the text is just past that.
  while (big.size() <= (4u << 20))
    big += "; filler filler filler filler filler filler filler filler filler\n";
  std::ofstream(UserHive(), std::ios::binary) << big;
  RegKey key{};
  EXPECT_EQ(RegOpenKey(Hive::CurrentUser, "Software\\V", KEY_READ, &key), kErrorFileTooLarge);
  EXPECT_EQ(GetLastError(), kErrorFileTooLarge);
  // Creating a key would need a save, so it is refused with the same code, and the size below
  // shows the file was left as it was.
  EXPECT_EQ(RegCreateKey(Hive::CurrentUser, "Software\\W", &key), kErrorFileTooLarge);
  EXPECT_EQ(ReadFile(UserHive()).size(), big.size());

  // Cut back under the cap, the same file is read.
  big.resize(4u << 20);
  // The cut falls inside a filler line, and this ends it properly. The text is now exactly
  // 4,194,304 bytes, which is still accepted: the cap itself is allowed. The value stands near the
  // top, so it survives the cut.
  big.back() = '\n';
  std::ofstream(UserHive(), std::ios::binary | std::ios::trunc) << big;
  EXPECT_EQ(QueryDword(Hive::CurrentUser, "Software\\V", "A"), 1u);
}

// A plain test without the fixture, because QUARN_REGISTRY_DIR has to be unset for the lookup to
// get as far as XDG_CONFIG_HOME.
TEST(RegistryLocation, UserHiveFollowsXdgConfigHome) {
  TempDir dir;
  ::unsetenv("QUARN_REGISTRY_DIR");
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // The text is copied because setenv may invalidate what getenv returned. Afterwards the old
  // pointer only tells whether the variable was set.
  const std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  RegKey key{};
  ASSERT_EQ(RegCreateKey(Hive::CurrentUser, "Software\\Where", &key), 0u);
  RegCloseKey(key);
  // The folder did not exist before, so the first save has to create it.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "quarn-registry" / "user.reg"));
  // A variable that was not set is removed again rather than left empty, so later tests in this
  // process see the environment they started with.
  if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace platform
