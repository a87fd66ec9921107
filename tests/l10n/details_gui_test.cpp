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

constexpr int kTitleEdit = 4006;

struct LanguageCase {
  const char* shot;
  uint32_t languageId;
  uint32_t codePage;
  const char* titleUtf8;  // the window title as FLTK shows it
  const char* tagUtf8;    // the file's title tag, in the language's letters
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
  const std::string file =
      MakeAacFile(std::string(c.shot) + ".m4a", c.tagUtf8, "The Quarn Ensemble", "Field Recordings");
  ASSERT_FALSE(file.empty());
  ASSERT_TRUE(platform::SetAnsiCodePage(c.codePage));
  Host().SetLanguage(c.languageId);
  TestExtension extension({{"BUTTON", "Copy path", 0}, {"BUTTON", "Open folder", 1}});
  const std::string titleFile = ScratchDir() + "/" + c.shot + ".title";
  ui_test::Script script;
  std::string tagShown;
  const bool shown = ShowDetails(file, &extension, [&](ui::Dialog& d, host::ReaderHandle&) {
    tagShown = d.GetDlgItem(kTitleEdit)->Text();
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
  // The edit holds the reader's code-page text, which the screenshot shows in its letters.
  EXPECT_EQ(tagShown, platform::Utf8ToAnsi(c.tagUtf8, c.codePage));
  EXPECT_EQ(tagShown.find('?'), std::string::npos);
  EXPECT_TRUE(ui_test::ScreenshotKept(c.shot));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, DetailsGui,
    ::testing::Values(LanguageCase{"details-english", 0x0409, 1252, "File details", "Café Zürich"},
                      LanguageCase{"details-german", 0x0407, 1252, "Dateieinzelheiten", "Café Zürich"},
                      LanguageCase{"details-japanese", 0x0411, 932, "ファイルの詳細", "日本の歌"},
                      LanguageCase{"details-russian", 0x0419, 1251, "Сведения о файле", "Москва"}),
    [](const auto& info) { return std::string(info.param.shot).substr(8); });

}  // namespace
