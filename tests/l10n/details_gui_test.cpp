// The file details dialog in real FLTK windows on a private Xvfb display, in four languages
// with the code page a Windows system of that language has, each with two extension buttons
// driven by real input; screenshots in build/screenshots/.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/codepage.h"
#include "tests/l10n/details_fixture.h"
#include "ui/automation.h"
#include "ui/backend.h"

using namespace details_test;

namespace {

// One Xvfb for the whole program, on a display number it picks itself. It keeps running
// between clients (-noreset: a reset after the probe would refuse the next connection), dies
// with the test program even when that exits early, and holds none of its output pipes.
class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    const std::string display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);
    Display* probe = XOpenDisplay(display.c_str());
    ASSERT_NE(probe, nullptr);
    XCloseDisplay(probe);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

const auto* const kXvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

std::string ScreenshotPath(const std::string& name) {
  const std::string dir = std::string(QUARN_BUILD_DIR) + "/screenshots";
  mkdir(dir.c_str(), 0755);
  return dir + "/" + name + ".png";
}

std::string ClickAt(const ui::Window* control) {
  const ui::Rect r = control->GetRect();
  return "xdotool mousemove --window $W " + std::to_string((r.left + r.right) / 2) + " " +
         std::to_string((r.top + r.bottom) / 2) + " click 1\nsleep 0.3\n";
}

struct LanguageCase {
  const char* shot;
  uint32_t languageId;
  uint32_t codePage;
  const char* titleUtf8;  // the window title as FLTK shows it
};

class DetailsGui : public ::testing::TestWithParam<LanguageCase> {
 protected:
  void SetUp() override {
    ui::ForceBackend(ui::BackendKind::Fltk);
    alarm(90);  // a run that never ends fails the program rather than hanging it
  }
  void TearDown() override {
    alarm(0);
    platform::SetAnsiCodePage(platform::kCodePageWestern);
    Host().SetLanguage(0x0409);
  }
};

TEST_P(DetailsGui, ShowsTranslatedCaptionsAndTakesRealClicks) {
  const LanguageCase& c = GetParam();
  const std::string file = MakeAacFile("gui.m4a", "Morning Light", "The Quarn Ensemble", "Field Recordings");
  ASSERT_FALSE(file.empty());
  ASSERT_TRUE(platform::SetAnsiCodePage(c.codePage));
  Host().SetLanguage(c.languageId);
  TestExtension extension({{"BUTTON", "Copy path", 0}, {"BUTTON", "Open folder", 1}});
  const std::string titleFile = ScratchDir() + "/" + c.shot + ".title";
  int scriptStatus = -1;
  std::thread script;
  const bool shown = ShowDetails(file, &extension, [&](ui::Dialog& d, host::ReaderHandle&) {
    // Ends a dialog the script failed to end.
    ui::Dialog* dialog = &d;
    ui::automation::Post([dialog] { dialog->EndDialog(ui::IDCANCEL); }, 30000);
    const std::string body =
        "set -e\n"
        "W=$(timeout 10 xdotool search --sync --onlyvisible --name '.' | head -n 1)\n"
        "test -n \"$W\"\n"
        "sleep 0.5\n"
        "xdotool getwindowname $W > '" + titleFile + "'\n"
        "import -window $W '" + ScreenshotPath(c.shot) + "'\n" +
        ClickAt(d.GetDlgItem(5000)) + ClickAt(d.GetDlgItem(1));
    script = std::thread([body, &scriptStatus] { scriptStatus = std::system(body.c_str()); });
  });
  if (script.joinable()) script.join();
  EXPECT_TRUE(shown);
  EXPECT_EQ(scriptStatus, 0);
  EXPECT_EQ(extension.commands, std::vector<int32_t>{0}) << "the real click on the first extra button";
  std::ifstream title(titleFile);
  std::string shownTitle;
  std::getline(title, shownTitle);
  EXPECT_EQ(shownTitle, c.titleUtf8);
  struct stat st {};
  ASSERT_EQ(stat(ScreenshotPath(c.shot).c_str(), &st), 0);
  EXPECT_GT(st.st_size, 2000);
}

INSTANTIATE_TEST_SUITE_P(Languages, DetailsGui,
                         ::testing::Values(LanguageCase{"details-english", 0x0409, 1252, "File details"},
                                           LanguageCase{"details-german", 0x0407, 1252, "Dateieinzelheiten"},
                                           LanguageCase{"details-japanese", 0x0411, 932, "ファイルの詳細"},
                                           LanguageCase{"details-russian", 0x0419, 1251, "Сведения о файле"}),
                         [](const auto& info) { return std::string(info.param.shot).substr(8); });

}  // namespace
