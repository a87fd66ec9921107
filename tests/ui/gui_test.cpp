// The FLTK back end in real windows on a private Xvfb display: the framework cases through
// automation, then real input events from xdotool, with screenshots of each window kept in
// build/screenshots/.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/ui/framework_test.h"
#include "tests/ui/test_dialog.h"
#include "ui/ui.h"

// Fontconfig keeps the font patterns FLTK loads until the process ends; the leak checker of
// the sanitizer build is told so (the function is only read there).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

namespace au = ui::automation;

// One Xvfb for the whole program, on a display number it picks itself.
class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      // The server goes when this program does, however it ends.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(fds[0]);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0), dup2(null, 1), dup2(null, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    std::string display = ":" + number;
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
  std::string dir = std::string(QUARN_BUILD_DIR) + "/screenshots";
  mkdir(dir.c_str(), 0755);
  return dir + "/" + name + ".png";
}

// A shell script of xdotool steps, run beside the modal loop so the loop can take the events.
class Script {
 public:
  void Start(std::string body) {
    thread_ = std::thread([this, body] { status_ = std::system(("set -e\n" + body).c_str()); });
  }
  /// Waits for the script; true when every step succeeded.
  bool Finish() {
    if (thread_.joinable()) thread_.join();
    return status_ == 0;
  }
  ~Script() { Finish(); }

 private:
  std::thread thread_;
  int status_ = -1;
};

// Shell steps: find the window by its title, act on pixel places inside it.
std::string FindWindow(const std::string& title) {
  // Without a window manager keys go to the window that has the input focus: give it.
  return "W=$(timeout 10 xdotool search --sync --onlyvisible --name '" + title + "' | head -n 1)\n"
         "test -n \"$W\"\n"
         "xdotool windowfocus $W\nsleep 0.2\n";
}

std::string ClickAt(const ui::Window* control) {
  ui::Rect r = control->GetRect();
  int x = (r.left + r.right) / 2, y = r.top + std::min(r.Height(), 20) / 2;
  return "xdotool mousemove --window $W " + std::to_string(x) + " " + std::to_string(y) +
         " click 1\nsleep 0.3\n";
}

std::string Keys(const std::string& keys) { return "xdotool key --delay 60 " + keys + "\nsleep 0.3\n"; }
std::string Typed(const std::string& text) { return "xdotool type --delay 60 '" + text + "'\nsleep 0.3\n"; }
std::string Screenshot(const std::string& name) {
  return "import -window $W '" + ScreenshotPath(name) + "'\n";
}

class Gui : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ForceBackend(ui::BackendKind::Fltk);
    alarm(60);  // a run that never ends fails the program rather than hanging it
  }
  void TearDown() override { alarm(0); }
  // Ends a dialog the script failed to end.
  static void Watchdog(ui::Dialog& d) { au::Post([&d] { d.EndDialog(-2); }, 20000); }
};

TEST_F(Gui, RealInputReachesTheHandlers) {
  std::vector<std::string> log;
  ui_test::TestDialog dlg(log);
  Script script;
  au::ScopedClient client(au::Client{[&](ui::Dialog& d) {
                                       Watchdog(d);
                                       log.clear();
                                       script.Start(FindWindow("^Test dialog$") + ClickAt(d.GetDlgItem(11)) +
                                                    ClickAt(d.GetDlgItem(13)) + ClickAt(d.GetDlgItem(30)) +
                                                    Typed("4a5") + Keys("Tab") + ClickAt(d.GetDlgItem(20)) +
                                                    Keys("Down Return") + ClickAt(d.GetDlgItem(30)) +
                                                    Typed("6") + ClickAt(d.GetDlgItem(40)) +
                                                    Screenshot("ui-test-dialog") +
                                                    // Enter on a focused push button clicks it,
                                                    // so back to the edit first.
                                                    ClickAt(d.GetDlgItem(30)) + Keys("Return"));
                                     },
                                     {}});
  int result = dlg.DoModal();
  EXPECT_TRUE(script.Finish());
  EXPECT_EQ(result, ui::IDOK);
  EXPECT_EQ(dlg.checkMember, 1);
  EXPECT_EQ(dlg.editMember, "456");  // the letter was refused
  EXPECT_NE(dlg.comboMember, ui::kNoItem);
  auto at = [&](const std::string& entry) {
    return std::find(log.begin(), log.end(), entry) - log.begin();
  };
  for (const char* entry : {"click 11", "click 13", "change 30", "kill 30", "sel 20", "click 40"})
    EXPECT_LT(at(entry), static_cast<long>(log.size())) << entry;
  EXPECT_LT(at("click 11"), at("click 13"));
  EXPECT_LT(at("change 30"), at("kill 30"));
  // Clicking a button takes the focus first: the edit hears of it before the click.
  EXPECT_EQ(log[at("click 40") - 1], "kill 30");
  EXPECT_EQ(log.back(), "ok");
}

TEST_F(Gui, TemplatesInRealWindows) {
  struct Case {
    int templateId;
    const char* title;
    const char* shot;
    int closeWith;  // a control to click, or 0 for Esc
  } cases[] = {
      {5000, "^MPEG-4 Advanced Audio Coding$", "ui-template-5000", ui::IDCANCEL},
      {5009, "Bit-rate / Size Calculator$", "ui-template-5009", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templateId);
    ui::Dialog dialog("aac.dll", c.templateId);
    Script script;
    au::ScopedClient client(au::Client{[&](ui::Dialog& d) {
                                         Watchdog(d);
                                         d.CheckDlgButton(5011, 1);
                                         d.SetDlgItemText(5038, "00:03:20");
                                         d.SetDlgItemText(5037, "128");
                                         d.SetDlgItemText(5027, "3132");
                                         std::string body = FindWindow(c.title) + Screenshot(c.shot);
                                         body += c.closeWith ? ClickAt(d.GetDlgItem(c.closeWith)) : Keys("Escape");
                                         script.Start(body);
                                       },
                                       {}});
    EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
    EXPECT_TRUE(script.Finish());
    struct stat st{};
    EXPECT_EQ(stat(ScreenshotPath(c.shot).c_str(), &st), 0);
    EXPECT_GT(st.st_size, 1000);
  }
}

TEST_F(Gui, MessageBoxInARealWindow) {
  std::vector<std::string> log;
  ui_test::TestDialog dlg(log);
  int answer = 0;
  Script script;
  dlg.onNested = [&](ui_test::TestDialog& self) {
    script.Start(FindWindow("^Warning!$") + Screenshot("ui-message-box") + Keys("Return"));
    answer = self.MessageBox("Bit rate you are requesting can't be achieved!\nValid: ~ 200 to  ~ 5600",
                             "Warning!", ui::MB_OK | ui::MB_ICONEXCLAMATION);
    self.EndDialog(ui::IDOK);
  };
  au::ScopedClient client(au::Client{[&](ui::Dialog& d) {
                                       Watchdog(d);
                                       if (&d == &dlg) au::Click(d.GetDlgItem(40));
                                     },
                                     {}});
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_TRUE(script.Finish());
  EXPECT_EQ(answer, ui::IDOK);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Fltk, FrameworkTest, ::testing::Values(ui::BackendKind::Fltk));
