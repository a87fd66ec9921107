// Saves of the encoder defaults by many quarn-host processes at once: each save is one batch,
// so what is stored afterwards is exactly the set of one preset, never a mix of several.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/common/oracle_tools.h"

using mp4_test::Quote;
using mp4_test::TempDir;

namespace {

const std::string kHost = std::string(QUARN_BUILD_DIR) + "/quarn-host";
// Rows 1 to 7 of the preset list are the constant-rate ones: each stores a set of its own,
// whatever was stored before (a variable-rate row keeps the stored bit rate).
constexpr int kPresetRows = 7;
constexpr int kSavers = 20;
constexpr int kRounds = 8;

class DefaultsRace : public ::testing::Test {
 protected:
  void SetUp() override { setenv("QUARN_REGISTRY_DIR", dir_.Path("registry").c_str(), 1); }
  std::string Show() {
    auto r = mp4_test::Run(kHost + " defaults --show </dev/null 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
  }
  TempDir dir_;
};

TEST_F(DefaultsRace, ParallelSavesLeaveOnePresetWhole) {
  // What each preset stores, saved one at a time.
  std::set<std::string> sets;
  for (int row = 1; row <= kPresetRows; ++row) {
    auto r = mp4_test::Run(kHost + " defaults --preset " + std::to_string(row) + " </dev/null 2>&1");
    ASSERT_EQ(r.status, 0) << row << "\n" << r.output;
    sets.insert(Show());
  }
  ASSERT_EQ(sets.size(), static_cast<size_t>(kPresetRows)) << "the presets should store different sets";

  std::string savers;
  for (int i = 0; i < kSavers; ++i)
    savers += kHost + " defaults --preset " + std::to_string(1 + i % kPresetRows) +
              " </dev/null >/dev/null 2>&1 & ";
  for (int round = 0; round < kRounds; ++round) {
    auto r = mp4_test::Run("sh -c " + Quote(savers + "wait"));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string stored = Show();
    EXPECT_EQ(sets.count(stored), 1u) << "round " << round << " left a mix:\n" << stored;
  }
}

}  // namespace
