#include "tests/common/gui_support.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would clash with its names.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "ui/automation.h"
#include "ui/backend.h"

namespace ui_test {
namespace {

// One Xvfb for the whole program, on a display number it picks itself. It keeps running
// between clients (-noreset: a reset after the probe would refuse the next connection), dies
// with the test program however that ends, and holds none of its output pipes.
class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(fds[0]);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0), dup2(null, 1), dup2(null, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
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

std::string Geometry(ui::Rect r) {
  return std::to_string(r.Width()) + "x" + std::to_string(r.Height()) + "+" + std::to_string(r.left) + "+" +
         std::to_string(r.top);
}

// The first line a shell command prints, with its exit status.
std::pair<std::string, int> FirstLine(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {"", -1};
  char line[256] = {};
  if (!fgets(line, sizeof line, pipe)) line[0] = 0;
  int status = pclose(pipe);
  return {line, status};
}

}  // namespace

RealWindows::RealWindows(unsigned seconds) {
  ui::ForceBackend(ui::BackendKind::Fltk);
  alarm(seconds);
}

RealWindows::~RealWindows() { alarm(0); }

void Script::Start(std::string body) {
  thread_ = std::thread([this, body] { status_ = std::system(("set -e\n" + body).c_str()); });
}

bool Script::Finish() {
  if (thread_.joinable()) thread_.join();
  return status_ == 0;
}

void EndIfStillOpen(ui::Dialog& dialog, int ms, int result) {
  ui::automation::Post([&dialog, result] { dialog.EndDialog(result); }, ms);
}

std::string ScreenshotPath(const std::string& name) {
  std::string dir = std::string(QUARN_BUILD_DIR) + "/screenshots";
  mkdir(dir.c_str(), 0755);
  return dir + "/" + name + ".png";
}

bool ScreenshotKept(const std::string& name) {
  struct stat st {};
  return stat(ScreenshotPath(name).c_str(), &st) == 0 && st.st_size > 1000;
}

long DifferingPixels(const std::string& shotA, ui::Rect regionA, const std::string& shotB, ui::Rect regionB) {
  // compare prints the count on stderr and exits with 0 (same), 1 (different) or 2 (error).
  auto [count, status] =
      FirstLine("compare -metric AE '" + ScreenshotPath(shotA) + "[" + Geometry(regionA) + "]' '" +
                ScreenshotPath(shotB) + "[" + Geometry(regionB) + "]' null: 2>&1");
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1 || count.empty()) return -1;
  return std::lround(std::strtod(count.c_str(), nullptr));  // large counts print as 1.2e+03
}

int ColoursIn(const std::string& shot, ui::Rect region) {
  auto [count, status] =
      FirstLine("identify -format '%k' '" + ScreenshotPath(shot) + "[" + Geometry(region) + "]'");
  return status == 0 ? std::atoi(count.c_str()) : 0;
}

std::string FindWindow(const std::string& titleRegex, const std::string& var) {
  // Without a window manager keys go to the window that has the input focus: give it.
  return var + "=$(timeout 10 xdotool search --sync --onlyvisible --name '" + titleRegex +
         "' | head -n 1)\n"
         "test -n \"$" +
         var +
         "\"\n"
         "xdotool windowfocus $" +
         var + "\nsleep 0.3\n";
}

std::string ClickAt(const ui::Window* control, const std::string& var) {
  ui::Rect r = control->GetRect();
  int x = (r.left + r.right) / 2, y = r.top + std::min(r.Height(), 20) / 2;
  return "xdotool mousemove --window $" + var + " " + std::to_string(x) + " " + std::to_string(y) +
         " click 1\nsleep 0.3\n";
}

std::string Keys(const std::string& keys) { return "xdotool key --delay 60 " + keys + "\nsleep 0.3\n"; }

std::string Typed(const std::string& text) { return "xdotool type --delay 60 '" + text + "'\nsleep 0.3\n"; }

std::string Retype(const std::string& text) { return Keys("ctrl+a BackSpace") + Typed(text); }

std::string Screenshot(const std::string& name, const std::string& var) {
  return "import -window $" + var + " '" + ScreenshotPath(name) + "'\n";
}

std::string SaveTitle(const std::string& path, const std::string& var) {
  return "xdotool getwindowname $" + var + " > '" + path + "'\n";
}

}  // namespace ui_test
