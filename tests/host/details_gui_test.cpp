// `quarn-host details` in a real window under the test's own Xvfb: the dialog shows with the
// host's two buttons, a screenshot is kept, and Esc ends the program cleanly.
#include <gtest/gtest.h>

#include <thread>

#include "tests/common/gui_support.h"
#include "tests/common/oracle_tools.h"

namespace {

TEST(HostDetailsGui, ShowsTheFileDetailsDialog) {
  mp4_test::TempDir dir;
  const std::string mp4 = dir.Path("song.mp4");
  mp4_test::MakeAacFile(mp4, 2, 44100, 2, "-metadata title=Window -metadata artist=Shown");
  const std::string host = std::string(QUARN_BUILD_DIR) + "/quarn-host";
  mp4_test::RunResult run;
  std::thread program(
      [&] { run = mp4_test::Run("timeout 60 " + host + " details " + mp4_test::Quote(mp4)); });
  ui_test::Script script;
  script.Start(ui_test::FindWindow("File details") + ui_test::Screenshot("quarn-host-details") +
               ui_test::Keys("Escape"));
  EXPECT_TRUE(script.Finish());
  program.join();
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(ui_test::ScreenshotKept("quarn-host-details"));
}

}  // namespace
