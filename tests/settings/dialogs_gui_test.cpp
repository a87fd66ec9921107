// The settings dialog and the calculator in real FLTK windows on a private Xvfb display, driven
// by real input events from xdotool; a screenshot of each window is kept in build/screenshots/.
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

#include "settings/bitrate_calculator_dialog.h"
#include "settings/encoder_settings_dialog.h"
#include "tests/settings/dialog_driver.h"
#include "ui/ui.h"

// fontconfig keeps its caches for the life of the process (nobody calls FcFini); FLTK's
// drawing reaches it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

namespace au = ui::automation;
using quarn::CBitrateCalculatorDlg;
using quarn::CEncoderSettingsDlg;
using D = CEncoderSettingsDlg;
using C = CBitrateCalculatorDlg;
using settings_test::FakeEncoder;
using settings_test::Source;

// One Xvfb for the whole program, on a display number it picks itself.
class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // the server goes when this program does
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

bool ScreenshotKept(const std::string& name) {
  struct stat st {};
  return stat(ScreenshotPath(name).c_str(), &st) == 0 && st.st_size > 1000;
}

// xdotool steps as a shell script, run beside the modal loop so that the loop takes the events.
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

// Steps. Windows are found by title into a shell variable; without a window manager keys go to
// the window with the input focus, so it is given the focus.
std::string FindWindow(const std::string& var, const std::string& title) {
  return var + "=$(timeout 10 xdotool search --sync --onlyvisible --name '" + title + "' | head -n 1)\n"
         "test -n \"$" + var + "\"\nxdotool windowfocus $" + var + "\nsleep 0.3\n";
}
std::string ClickAt(const std::string& var, const ui::Window* control) {
  const ui::Rect r = control->GetRect();
  const int x = (r.left + r.right) / 2, y = r.top + std::min(r.Height(), 20) / 2;
  return "xdotool mousemove --window $" + var + " " + std::to_string(x) + " " + std::to_string(y) +
         " click 1\nsleep 0.3\n";
}
std::string Keys(const std::string& keys) { return "xdotool key --delay 80 " + keys + "\nsleep 0.3\n"; }
std::string Typed(const std::string& text) { return "xdotool type --delay 80 '" + text + "'\nsleep 0.3\n"; }
std::string Screenshot(const std::string& var, const std::string& name) {
  return "import -window $" + var + " '" + ScreenshotPath(name) + "'\n";
}
// Replaces the whole text of the edit that has the focus.
std::string Retype(const std::string& text) { return Keys("ctrl+a BackSpace") + Typed(text); }

class DialogsGui : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::ForceBackend(ui::BackendKind::Fltk);
    alarm(90);  // a run that never ends fails the program rather than hanging it
  }
  void TearDown() override { alarm(0); }
  // Ends a dialog that the script failed to end.
  static void Watchdog(ui::Dialog& d) { au::Post([&d] { d.EndDialog(-2); }, 30000); }
};

const std::string kSettingsTitle = "^MPEG-4 Advanced Audio Coding$";
const std::string kCalculatorTitle = "Bit-rate / Size Calculator$";

// A preset, fit-to-size with a size out of range (the warning) and then one in range, OK.
TEST_F(DialogsGui, PresetAndSizeByRealInput) {
  FakeEncoder e = Source(44100, 2, 100);
  Script script;
  int boxes = 0;
  au::ScopedClient client(au::Client{[&](ui::Dialog& d) {
                                       Watchdog(d);
                                       if (d.TemplateId() != D::kTemplateId) {
                                         ++boxes;  // the warning, answered by the script
                                         return;
                                       }
                                       script.Start(
                                           FindWindow("W", kSettingsTitle) + Screenshot("W", "settings-dialog") +
                                           ClickAt("W", d.GetDlgItem(D::kPresetList)) +
                                           Keys("Down Down Down Down Down Down Return") +
                                           ClickAt("W", d.GetDlgItem(D::kFitToSizeRadio)) +
                                           ClickAt("W", d.GetDlgItem(D::kSizeEdit)) + Retype("100") +
                                           Keys("Tab") + FindWindow("B", "^Warning!$") +
                                           Screenshot("B", "settings-size-warning") + Keys("Return") +
                                           FindWindow("W", kSettingsTitle) +
                                           ClickAt("W", d.GetDlgItem(D::kSizeEdit)) + Retype("1000") +
                                           Keys("Tab") + Screenshot("W", "settings-fit-to-size") +
                                           ClickAt("W", d.GetDlgItem(ui::IDOK)));
                                     },
                                     [](const au::MessageBoxInfo&) { return 0; }});  // shown for real
  CEncoderSettingsDlg dialog({e.View()});
  EXPECT_EQ(dialog.DoModal(), ui::IDOK);
  EXPECT_TRUE(script.Finish());
  EXPECT_EQ(boxes, 1);
  // Preset row 6 (128 kbit/s LC), then fit to 1000 KB over 100 s.
  EXPECT_EQ(e.settings.vbrMode, 0);
  EXPECT_EQ(e.settings.fitToSize, 1);
  EXPECT_EQ(e.settings.bitRate, 80);
  EXPECT_EQ(e.settings.aacProfile, 4);
  EXPECT_EQ(e.settings.maxSampleRate, 32000);
  EXPECT_EQ(e.settings.bandwidth, 13500);
  EXPECT_EQ(e.settings.sampleRate, 32000);
  for (const char* shot : {"settings-dialog", "settings-size-warning", "settings-fit-to-size"})
    EXPECT_TRUE(ScreenshotKept(shot)) << shot;
}

// The calculator opened from the settings dialog: a size typed, Apply, then Esc on the settings.
TEST_F(DialogsGui, CalculatorByRealInput) {
  FakeEncoder a = Source(44100, 2, 40), b = Source(48000, 1, 60);
  const quarn::EncoderSettings before = a.settings;
  Script settingsScript, calculatorScript;
  au::ScopedClient client(au::Client{[&](ui::Dialog& d) {
                                       Watchdog(d);
                                       if (d.TemplateId() == D::kTemplateId) {
                                         settingsScript.Start(FindWindow("W", kSettingsTitle) +
                                                              ClickAt("W", d.GetDlgItem(D::kCalculatorButton)));
                                         return;
                                       }
                                       // The settings dialog's window stays in the shell variable
                                       // of its own script; this one finds it again.
                                       calculatorScript.Start(
                                           FindWindow("K", kCalculatorTitle) +
                                           ClickAt("K", d.GetDlgItem(C::kSizeEdit)) + Retype("1001") +
                                           Keys("Tab") + Screenshot("K", "settings-calculator") +
                                           ClickAt("K", d.GetDlgItem(C::kApplyButton)) +
                                           FindWindow("W", kSettingsTitle) +
                                           Screenshot("W", "settings-after-calculator") + Keys("Escape"));
                                     },
                                     {}});
  CEncoderSettingsDlg dialog({a.View(), b.View()});
  EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
  EXPECT_TRUE(settingsScript.Finish());
  EXPECT_TRUE(calculatorScript.Finish());
  // Apply wrote these two at once and the Cancel kept them; nothing else changed.
  for (const FakeEncoder* e : {&a, &b}) {
    EXPECT_EQ(e->settings.bitRate, 81);
    EXPECT_EQ(e->settings.fitToSize, 1);
  }
  quarn::EncoderSettings expected = before;
  expected.bitRate = 81;
  expected.fitToSize = 1;
  EXPECT_TRUE(settings_test::Same(a.settings, expected));
  for (const char* shot : {"settings-calculator", "settings-after-calculator"})
    EXPECT_TRUE(ScreenshotKept(shot)) << shot;
}

}  // namespace
