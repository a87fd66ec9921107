// The file details dialog in real FLTK windows on a private Xvfb display, in four languages
// with the code page a Windows system of that language has, each with two extension buttons
// driven by real input; screenshots in build/screenshots/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "tests/common/gui_support.h"
#include "tests/l10n/details_fixture.h"
#include "ui/automation.h"
#include "ui/backend.h"

using namespace details_test;

namespace {

struct LanguageCase {
  const char* shot;
  uint32_t languageId;
  uint32_t codePage;
  const char* titleUtf8;  // the window title as FLTK shows it
};

class DetailsGui : public ::testing::TestWithParam<LanguageCase> {
 protected:
  ui_test::RealWindows realWindows_{90};
  void TearDown() override {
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
  ui_test::Script script;
  const bool shown = ShowDetails(file, &extension, [&](ui::Dialog& d, host::ReaderHandle&) {
    ui_test::EndIfStillOpen(d, 30000, ui::IDCANCEL);
    script.Start(ui_test::FindWindow(".") + ui_test::SaveTitle(titleFile) + ui_test::Screenshot(c.shot) +
                 ui_test::ClickAt(d.GetDlgItem(5000)) + ui_test::ClickAt(d.GetDlgItem(1)));
  });
  EXPECT_TRUE(shown);
  EXPECT_TRUE(script.Finish());
  EXPECT_EQ(extension.commands, std::vector<int32_t>{0}) << "the real click on the first extra button";
  std::ifstream title(titleFile);
  std::string shownTitle;
  std::getline(title, shownTitle);
  EXPECT_EQ(shownTitle, c.titleUtf8);
  EXPECT_TRUE(ui_test::ScreenshotKept(c.shot));
}

INSTANTIATE_TEST_SUITE_P(Languages, DetailsGui,
                         ::testing::Values(LanguageCase{"details-english", 0x0409, 1252, "File details"},
                                           LanguageCase{"details-german", 0x0407, 1252, "Dateieinzelheiten"},
                                           LanguageCase{"details-japanese", 0x0411, 932, "ファイルの詳細"},
                                           LanguageCase{"details-russian", 0x0419, 1251, "Сведения о файле"}),
                         [](const auto& info) { return std::string(info.param.shot).substr(8); });

}  // namespace
