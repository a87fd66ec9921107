// The file details dialog of aac.dll as a real Win32 dialog, in the language and code page of
// a Windows system of that language: ctest runs this program once per language, each under
// the locale that gives Wine's process that code page. aac.dll has its own copy of ui/, so
// the test finds and drives the dialog through its window handles, from a thread timer that
// the dialog's modal loop runs, and ends it with CloseDetails from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "contract/interfaces.h"
#include "host/session/host_object.h"
#include "host/session/reader_handle.h"
#include "host/session/session.h"
#include "tests/common/win32_screenshot.h"

#include <windows.h>
#undef GetClassName  // the interface's own name

namespace {

struct Language {
  const char* name;  // QUARN_DETAILS_LANGUAGE, and the screenshot's name after "details-"
  uint32_t id;
  uint32_t codePage;
  const wchar_t* title;
};

const Language kLanguages[] = {
    {"english", 0x0409, 1252, L"File details"},
    {"german", 0x0407, 1252, L"Dateieinzelheiten"},
    {"japanese", 0x0411, 932, L"\u30d5\u30a1\u30a4\u30eb\u306e\u8a73\u7d30"},
    {"russian", 0x0419, 1251,
     L"\u0421\u0432\u0435\u0434\u0435\u043d\u0438\u044f \u043e \u0444\u0430\u0439\u043b\u0435"},
};

const Language* Chosen() {
  const char* name = std::getenv("QUARN_DETAILS_LANGUAGE");
  for (const Language& l : kLanguages)
    if (name && std::strcmp(name, l.name) == 0) return &l;
  return nullptr;
}

class Button final : public quarn::IDetailsControl {
 public:
  Button(const char* caption, int32_t number) : caption_(caption), number_(number) {}
  int32_t QUARN_STDCALL QueryInterface(const quarn::Guid*, void** out) override {
    if (out) *out = nullptr;
    return quarn::kNoInterface;
  }
  uint32_t QUARN_STDCALL AddRef() override { return 1; }
  uint32_t QUARN_STDCALL Release() override { return 1; }
  const char* QUARN_THISCALL GetClassName() override { return "BUTTON"; }
  const char* QUARN_THISCALL GetCaption() override { return caption_; }
  int32_t QUARN_THISCALL GetControlNumber() override { return number_; }

 private:
  const char* caption_;
  int32_t number_;
};

// Two extra buttons; records the commands the dialog reports.
class Extension final : public quarn::IDetailsExtension {
 public:
  int32_t QUARN_STDCALL QueryInterface(const quarn::Guid*, void** out) override {
    if (out) *out = nullptr;
    return quarn::kNoInterface;
  }
  uint32_t QUARN_STDCALL AddRef() override { return 1; }
  uint32_t QUARN_STDCALL Release() override { return 1; }
  int32_t QUARN_THISCALL GetControlCount() override { return 2; }
  bool QUARN_THISCALL GetControl(int32_t index, quarn::IDetailsControl** out) override {
    if (!out || index < 0 || index > 1) return false;
    *out = &buttons_[index];
    return true;
  }
  void QUARN_THISCALL SetModified(bool) override {}
  void QUARN_THISCALL OnControlCommand(int32_t number) override { commands.push_back(number); }
  std::vector<int32_t> commands;

 private:
  Button buttons_[2] = {{"Copy path", 0}, {"Open folder", 1}};
};

// What the timer saw and did; the timer procedure has no other way in.
struct Drive {
  const Language* language = nullptr;
  host::ReaderHandle* reader = nullptr;
  UINT_PTR timer = 0;
  int ticks = 0;
  std::wstring title;
  bool shot = false;
  std::thread host;
  std::atomic<bool> closed{false};
} drive;

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM found) {
  wchar_t name[16] = {};
  GetClassNameW(hwnd, name, 16);
  if (IsWindowVisible(hwnd) && std::wcscmp(name, L"#32770") == 0) {
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
  }
  return TRUE;
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
  if (!dialog && ++drive.ticks < 100) return;
  KillTimer(nullptr, drive.timer);
  if (!dialog) return;
  wchar_t title[64] = {};
  GetWindowTextW(dialog, title, 64);
  drive.title = title;
  drive.shot = ui_test::ScreenshotWindow(dialog, std::string("details-") + drive.language->name + "-win32");
  // A click on the host's first button, then the host ends the dialog from another thread.
  SendMessageW(GetDlgItem(dialog, 5000), BM_CLICK, 0, 0);
  drive.host = std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    drive.closed = drive.reader->details->CloseDetails(0);
  });
}

TEST(DetailsWin32, ShowsTranslatedCaptionsTakesClicksAndClosesFromAnotherThread) {
  const Language* language = Chosen();
  ASSERT_NE(language, nullptr) << "QUARN_DETAILS_LANGUAGE names none of the languages";
  ASSERT_EQ(GetACP(), language->codePage) << "the locale of this run gives the system's code page";
  host::HostObject hostObject("Quarn", "Details Tests", language->id);
  std::string error;
  auto session = host::Session::Open(std::string(QUARN_BUILD_DIR) + "/aac.dll", hostObject, &error);
  ASSERT_TRUE(session) << error;
  host::ReaderHandle reader;
  ASSERT_TRUE(reader.Create(*session, QUARN_DETAILS_FIXTURE, &error)) << error;
  Extension extension;
  reader.details->SetDetailsExtension(&extension);
  drive.language = language;
  drive.reader = &reader;
  drive.timer = SetTimer(nullptr, 0, 200, OnTimer);
  EXPECT_TRUE(reader.details->ShowDetails(0));
  if (drive.host.joinable()) drive.host.join();
  reader.details->SetDetailsExtension(nullptr);
  EXPECT_EQ(drive.title, language->title);
  EXPECT_TRUE(drive.shot);
  EXPECT_EQ(extension.commands, std::vector<int32_t>{0}) << "the click on the first extra button";
  EXPECT_TRUE(drive.closed) << "the window lives on until the run has ended";
  EXPECT_FALSE(reader.details->CloseDetails(0)) << "the dialog is gone";
}

}  // namespace
