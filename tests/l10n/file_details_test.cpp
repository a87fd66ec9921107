// The file details dialog through the binary boundary, as a host shows it: a reader made by
// build/aac.so, ShowDetails with the headless back end, an automation client reading and
// driving the dialog.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/l10n/details_fixture.h"
#include "ui/automation.h"
#include "ui/backend.h"

using namespace details_test;

namespace {

// Each test shows the dialog on a generated AAC file, reads or drives it in a callback that runs
// while the dialog is open, and checks the collected values mostly after the run, when the windows
// are gone. The ids here name the dialog's own controls; those of an extension are found at 5000
// plus their number. The language set on Host() outlasts a dialog, so SetUp goes back to English
// before each test. ShowLayout and ClickExtra wrap the runs with an extension, while the tests
// that end, nest or refuse a dialog make their own reader and call ShowDetails on it.
constexpr int kPath = 4005, kTitle = 4006, kArtist = 4007, kAlbum = 4008, kDataFormat = 4011,
              kFileSize = 4012, kDateTime = 4013, kClose = 1, kStub = 2;

class FileDetails : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ui::ForceBackend(ui::BackendKind::Headless); }
  void SetUp() override {
    Host().SetLanguage(0x0409);
    // Title and album are on purpose words that are captions too, so a translation that reached
    // the tag edits would show in HostLanguageTranslatesCaptionsButNotTags.
    file_ = MakeAacFile("tagged.m4a", "Title", "Some Artist", "Close");
    ASSERT_FALSE(file_.empty()) << "ffmpeg could not make the fixture";
  }
  // A copy of the fixture the test may change.
  std::string Copy(const std::string& name) {
    const std::string path = ScratchDir() + "/" + name;
    // Overwriting lets a test restore a file it has changed under the same name; without the
    // option copy_file throws when the target exists.
    std::filesystem::copy_file(file_, path, std::filesystem::copy_options::overwrite_existing);
    return path;
  }
  std::string file_;
};

// A control that is not there gives a text such as "<missing 4012>", so the failed comparison
// names the id and the test does not crash on a null window.
std::string Text(ui::Dialog& dialog, int id) {
  ui::Window* w = dialog.GetDlgItem(id);
  return w ? w->Text() : "<missing " + std::to_string(id) + ">";
}

TEST_F(FileDetails, ShowsPathTagsAndDataFormat) {
  uint32_t bitRate = 0;
  std::vector<int> tabStops;
  std::string texts[5];
  const bool shown = ShowDetails(file_, nullptr, [&](ui::Dialog& d, host::ReaderHandle& reader) {
    // The encoder decides the bit rate, so the expected text is built from what the reader
    // reports. The division cuts the remainder off: 127999 gives 127.
    bitRate = reader.bitRate->GetBitRate() / 1000;
    texts[0] = Text(d, kPath);
    texts[1] = Text(d, kTitle);
    texts[2] = Text(d, kArtist);
    texts[3] = Text(d, kAlbum);
    texts[4] = Text(d, kDataFormat);
    tabStops = d.GetDlgItem(kDataFormat)->TabStops();
  });
  EXPECT_TRUE(shown);
  EXPECT_EQ(texts[0], file_);
  EXPECT_EQ(texts[1], "Title");
  EXPECT_EQ(texts[2], "Some Artist");
  EXPECT_EQ(texts[3], "Close");
  EXPECT_GT(bitRate, 0u);
  // One edit holds all the lines: CR LF parts them and a tab parts label from value, which is why
  // the tab stop is checked as well.
  EXPECT_EQ(texts[4],
            "Format:\tMPEG-4 AAC\r\nSamplerate:\t44100\r\nChannels:\t2\r\nBitsPerSample:\t16\r\nBitrate:\t" +
                std::to_string(bitRate));
  EXPECT_EQ(tabStops, std::vector<int>{80});
}

TEST_F(FileDetails, SizeHasDotsBetweenGroupsOfThreeDigits) {
  // 123456 must not begin with a dot although its digits fill whole groups, 1000 must keep the
  // zeros of its last group, and 0 must still give a digit.
  const std::vector<std::pair<uint64_t, std::string>> cases{
      {1234567, "1.234.567"}, {123456, "123.456"}, {999, "999"}, {1000, "1.000"}, {0, "0"}};
  const std::string path = Copy("sized.m4a");
  for (const auto& [size, expected] : cases) {
    // Declared anew in each round, so a dialog that does not open leaves it empty and cannot pass
    // with the text of the round before.
    std::string shown;
    // The reader is made on the real file; the dialog reads the size of whatever is at the
    // path when it opens.
    ShowDetails(
        path, nullptr, [&](ui::Dialog& d, host::ReaderHandle&) { shown = Text(d, kFileSize); },
        [&, size = size](host::ReaderHandle&) { ASSERT_EQ(truncate(path.c_str(), off_t(size)), 0); });
    EXPECT_EQ(shown, expected) << size;
    // The truncated file is no longer the fixture, and the next round makes its reader before it
    // sets the size, so the whole file has to be back by then.
    Copy("sized.m4a");
  }
}

// Puts the process in another time zone for its lifetime.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // The value is copied because the setenv below may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    // The C library takes the zone from TZ here; the mktime call in the test depends on it.
    tzset();
  }
  ~ScopedTimeZone() {
    // A variable that was not set is removed again, since an empty TZ is not the same as none.
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(FileDetails, DateAndTimeAreLocal) {
  // A zone away from UTC, so a time shown in UTC would be an hour off.
  ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so these fields mean 5 March 2003, 14:07:30.
  local.tm_year = 2003 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 14;
  local.tm_min = 7;
  local.tm_sec = 30;
  // A negative value leaves it to mktime to find out whether summer time applies. In this zone it
  // starts on the last Sunday of March, so 5 March is still in winter time.
  local.tm_isdst = -1;
  // mktime reads the fields as local time, so the zone must already be in force here.
  const std::time_t when = std::mktime(&local);
  const std::string path = Copy("dated.m4a");
  const struct timeval times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
  std::string shown;
  ShowDetails(path, nullptr, [&](ui::Dialog& d, host::ReaderHandle&) { shown = Text(d, kDateTime); });
  // The 30 seconds are dropped and do not round the minute up.
  EXPECT_EQ(shown, "05.03.2003  14:07");
}

TEST_F(FileDetails, HostLanguageTranslatesCaptionsButNotTags) {
  const std::vector<std::string> english{"Path",        "Title",     "Artist",   "Album",
                                         "Data format", "File size", "Date/Time"};
  struct Shown {
    std::string caption, close, title, album;
    std::vector<std::string> captions;
  };
  // Makes a fresh showing in whatever language the host has at that moment, so each call must
  // follow its SetLanguage.
  auto show = [&] {
    Shown s;
    ShowDetails(file_, nullptr, [&](ui::Dialog& d, host::ReaderHandle&) {
      s = {d.Root()->Text(), Text(d, kClose), Text(d, kTitle), Text(d, kAlbum), CaptionTexts(d)};
    });
    return s;
  };

  Shown en = show();
  EXPECT_EQ(en.caption, "File details");
  EXPECT_EQ(en.close, "Close");
  EXPECT_EQ(en.captions, english);

  Host().SetLanguage(0x0407);
  Shown de = show();
  EXPECT_EQ(de.caption, "Dateieinzelheiten");
  // The literal is split because a hex escape takes in every hex digit after it, and the "e" would
  // become part of the number. "K\xFCnstler" needs no split, as "n" is no hex digit.
  EXPECT_EQ(de.close,
            "Schlie\xDF"
            "en");
  EXPECT_EQ(de.captions, (std::vector<std::string>{"Pfad", "Titel", "K\xFCnstler", "Album", "Datenformat",
                                                   "Dateigr\xF6\xDF"
                                                   "e",
                                                   "Datum/Zeit"}));
  EXPECT_EQ(de.title, "Title");  // the tag as the file stores it, though it is an English caption
  EXPECT_EQ(de.album, "Close");

  // Only the low 16 bits of the host's value are a language identifier.
  Host().SetLanguage(0xABCD0419);
  Shown ru = show();
  EXPECT_EQ(ru.close, "\xC7\xE0\xEA\xF0\xFB\xF2\xFC");  // "Закрыть" in cp1251

  EXPECT_EQ(Host().RefCount(), 0) << "every reference on the host's object is given back";
}

// A host object without IHostLanguage: the dialog stays in English.
class BareHost final : public quarn::IUnknown {
 public:
  // Every identifier but that of IUnknown is refused, which is what leaves the plugin without a
  // language. The out pointer is cleared before the check, so a refused caller finds null there.
  int32_t QUARN_STDCALL QueryInterface(const quarn::Guid* iid, void** out) override {
    if (!out) return quarn::kInvalidPointer;
    *out = nullptr;
    if (!iid || !(*iid == quarn::IID_IUnknown)) return quarn::kNoInterface;
    *out = this;
    return quarn::kOk;
  }
  // The object lives on the test's stack, so the counts are constant and no Release can destroy
  // it.
  uint32_t QUARN_STDCALL AddRef() override { return 1; }
  uint32_t QUARN_STDCALL Release() override { return 1; }
};

TEST_F(FileDetails, WithoutHostLanguageStaysEnglish) {
  BareHost bare;
  ASSERT_TRUE(PluginSession());
  quarn::IPluginComponent* enumerator = PluginSession()->Enumerator();
  ASSERT_TRUE(enumerator->Init(&bare, nullptr));
  // The usual host is set to German, so a plugin that still asked it would show a translated
  // caption and fail the comparison.
  Host().SetLanguage(0x0407);
  std::string close;
  ShowDetails(file_, nullptr, [&](ui::Dialog& d, host::ReaderHandle&) { close = Text(d, kClose); });
  EXPECT_EQ(close, "Close");
  // The usual host must be back before `bare` leaves its scope, because other tests use the same
  // plugin session and expect their language to be found.
  ASSERT_TRUE(enumerator->Init(Host().Unknown(), nullptr));
}

// What ShowLayout copies out of the running dialog. The three lists of extra buttons run in
// parallel, in the order of the dialog's children.
struct Layout {
  ui::Rect client, close, stub;
  std::vector<ui::Window*> extra;
  std::vector<ui::Rect> extraRects;
  std::vector<std::string> captions;
  std::vector<int> ids;
  int twoUnitsDown = 0;
  int templateWidth = 0, templateHeight = 0;
};

Layout ShowLayout(const std::string& file, TestExtension& extension) {
  Layout l;
  EXPECT_TRUE(ShowDetails(file, &extension, [&](ui::Dialog& d, host::ReaderHandle&) {
    l.client = d.Root()->ClientRect();
    l.close = d.GetDlgItem(kClose)->GetRect();
    l.stub = d.GetDlgItem(kStub)->GetRect();
    // MapDialogRect turns dialog units into pixels by the dialog's font, so the tests can compare
    // sizes without fixed pixel numbers.
    l.twoUnitsDown = d.MapDialogRect({0, 0, 0, 2}).bottom;
    l.templateWidth = d.MapDialogRect({0, 0, 270, 162}).right;
    l.templateHeight = d.MapDialogRect({0, 0, 270, 162}).bottom;
    for (ui::Window* w : d.Root()->Children()) {
      // The template's own push buttons have the ids 1 and 2, so the lower bound keeps just the
      // extension's.
      if (w->Kind() != ui::ControlKind::PushButton || w->Id() < 5000) continue;
      EXPECT_TRUE(w->IsVisible());
      EXPECT_TRUE(w->IsEnabled());
      EXPECT_TRUE(w->HasStyle(ui::style::kTabStop));
      EXPECT_EQ(w->GetFont(), d.GetDlgItem(kClose)->GetFont());
      l.extraRects.push_back(w->GetRect());
      l.captions.push_back(w->Text());
      l.ids.push_back(w->Id());
    }
  }));
  // Counted after the run, so that references given back while the dialog closes are included.
  EXPECT_EQ(extension.OutstandingRefs(), 0)
      << "every reference on the extension and its controls is given back";
  return l;
}

TEST_F(FileDetails, ExtraButtonsBelowCloseLeaveGapsForNonButtons) {
  TestExtension extension(
      {{"BUTTON", "Copy path", 7}, {"EDIT", "not a button", 8}, {"button", "Open folder", 9}});
  Layout l = ShowLayout(file_, extension);
  ASSERT_EQ(l.extraRects.size(), 2u);
  // The distance from one button's top to the next is one place in the column. A control at index
  // i has its top at stub.top + i * step, so index 0 takes the stub's own place and index 2 lies
  // two steps below it. The "EDIT" at index 1 gets no button but keeps its place. The lower-case
  // "button" counts as a button, and the ids come from the numbers 7 and 9, not from the index.
  const int step = l.stub.top - l.close.top;
  EXPECT_EQ(l.extraRects[0], (ui::Rect{l.close.left, l.stub.top, l.close.right, l.stub.bottom}));
  EXPECT_EQ(l.extraRects[1],
            (ui::Rect{l.close.left, l.stub.top + 2 * step, l.close.right, l.stub.bottom + 2 * step}));
  EXPECT_EQ(l.captions, (std::vector<std::string>{"Copy path", "Open folder"}));
  EXPECT_EQ(l.ids, (std::vector<int>{5007, 5009}));
  EXPECT_EQ(l.client.Height(), l.templateHeight) << "three places fit: no growth";
}

// The host's own buttons are translated as the template's captions are; a caption the texts
// do not know stays as the host gave it, without its ampersands like every translated text.
TEST_F(FileDetails, HostButtonsInTheHostLanguage) {
  struct Case {
    uint32_t languageId;
    std::vector<std::string> captions;
  } cases[] = {
      {0x0409, {"Copy path", "Open folder", "Own button"}},
      {0x0407,
       {"Pfad kopieren",
        "Ordner \xF6"
        "ffnen",
        "Own button"}},
      {0x040C, {"Copier le chemin", "Ouvrir le dossier", "Own button"}},
      {0x0419,
       {"\xCA\xEE\xEF\xE8\xF0\xEE\xE2\xE0\xF2\xFC \xEF\xF3\xF2\xFC",  // cp1251
        "\xCE\xF2\xEA\xF0\xFB\xF2\xFC \xEF\xE0\xEF\xEA\xF3", "Own button"}},
      {0x0C0A, {"Copy path", "Open folder", "Own button"}},  // ESP has no section
  };
  for (const Case& c : cases) {
    // The trace prints the identifier in decimal, so German appears as 1031.
    SCOPED_TRACE(c.languageId);
    Host().SetLanguage(c.languageId);
    TestExtension extension(
        {{"BUTTON", "Copy path", 0}, {"BUTTON", "&Open folder", 1}, {"BUTTON", "Own &button", 2}});
    EXPECT_EQ(ShowLayout(file_, extension).captions, c.captions);
  }
}

TEST_F(FileDetails, FiveButtonsGrowTheDialogToTwoUnitsBelowTheLast) {
  TestExtension extension(
      {{"BUTTON", "A", 0}, {"BUTTON", "B", 1}, {"BUTTON", "C", 2}, {"BUTTON", "D", 3}, {"BUTTON", "E", 4}});
  Layout l = ShowLayout(file_, extension);
  ASSERT_EQ(l.extraRects.size(), 5u);
  EXPECT_GT(l.client.Height(), l.templateHeight);
  // The space below the last button equals the gap between Close and the stub, and the next check
  // ties it to two dialog units. Only the height grows; the width stays that of the template.
  EXPECT_EQ(l.client.Height() - l.extraRects.back().bottom, l.stub.top - l.close.bottom);
  EXPECT_EQ(l.client.Height() - l.extraRects.back().bottom, l.twoUnitsDown);
  EXPECT_EQ(l.client.Width(), l.templateWidth);
}

TEST_F(FileDetails, ControlsThatCannotBeFetchedOrNumberedAreSkipped) {
  // The first control is marked to fail, and the count of 5 promises two more than there are. The
  // number -4999 would give the id 5000 - 4999 = 1, which is Close.
  TestExtension extension({{"BUTTON", "fails", 0, true}, {"BUTTON", "negative", -4999}, {"BUTTON", "ok", 2}},
                          /*count=*/5);
  Layout l = ShowLayout(file_, extension);
  ASSERT_EQ(l.ids, std::vector<int>{5002});
  // Skipped controls keep their places: index 2 still lies two steps below the stub.
  EXPECT_EQ(l.extraRects[0].top, l.stub.top + 2 * (l.stub.top - l.close.top));
}

// Clicks extra button `id` in a dialog whose extension reports `count` controls.
std::vector<int32_t> ClickExtra(const std::string& file, std::vector<ControlSpec> specs, int32_t count,
                                int id) {
  TestExtension extension(std::move(specs), count);
  bool clicked = false;
  EXPECT_TRUE(ShowDetails(file, &extension, [&](ui::Dialog& d, host::ReaderHandle&) {
    clicked = ui::automation::Click(d.GetDlgItem(id));
  }));
  EXPECT_TRUE(clicked);
  return extension.commands;
}

TEST_F(FileDetails, ExtraButtonCommandsWithinTheCount) {
  // The limit applies to the control's number and not to its index. The third control has index 2
  // but number 3, so with a count of 3 its button exists and can be clicked, yet no command
  // arrives; with four controls 3 is below 4 and is reported.
  const std::vector<ControlSpec> three{{"BUTTON", "a", 0}, {"BUTTON", "b", 1}, {"BUTTON", "c", 3}};
  EXPECT_EQ(ClickExtra(file_, three, 3, 5000), std::vector<int32_t>{0});
  EXPECT_EQ(ClickExtra(file_, three, 3, 5003), std::vector<int32_t>{}) << "number 3 is not below the count 3";
  const std::vector<ControlSpec> four{
      {"BUTTON", "a", 0}, {"BUTTON", "b", 1}, {"BUTTON", "c", 2}, {"BUTTON", "d", 3}};
  EXPECT_EQ(ClickExtra(file_, four, 4, 5003), std::vector<int32_t>{3});
}

TEST_F(FileDetails, SetModifiedFollowsChangesOfTheTagEdits) {
  TestExtension extension({{"BUTTON", "a", 0}});
  std::vector<bool> atOpen;
  // These start as the opposite of what is expected, so a callback that never ran fails the test.
  bool stubEnabledAtOpen = true, stubEnabledAfter = false, buttonEnabled = false;
  size_t afterPath = 0;
  ShowDetails(file_, &extension, [&](ui::Dialog& d, host::ReaderHandle&) {
    atOpen = extension.modifiedCalls;
    stubEnabledAtOpen = d.GetDlgItem(kStub)->IsEnabled();
    buttonEnabled = d.GetDlgItem(5000)->IsEnabled();
    d.GetDlgItem(kPath)->SetText("/elsewhere");  // not a tag edit
    afterPath = extension.modifiedCalls.size();
    d.GetDlgItem(kTitle)->SetText("New title");
    d.GetDlgItem(kAlbum)->SetText("New album");
    stubEnabledAfter = d.GetDlgItem(kStub)->IsEnabled();
  });
  EXPECT_TRUE(atOpen.empty()) << "filling the dialog is no change of the tags";
  EXPECT_FALSE(stubEnabledAtOpen);
  EXPECT_TRUE(buttonEnabled) << "extra buttons are made before the stub follows the changed flag";
  EXPECT_EQ(afterPath, 0u);
  // Each changed tag edit is reported, also when the flag is already set, and closing the dialog
  // adds no further call.
  EXPECT_EQ(extension.modifiedCalls, (std::vector<bool>{true, true}));
  EXPECT_TRUE(stubEnabledAfter);
  EXPECT_EQ(extension.OutstandingRefs(), 0);
}

TEST_F(FileDetails, CloseDetailsEndsTheRunningDialog) {
  host::ReaderHandle reader;
  std::string error;
  ASSERT_TRUE(PluginSession());
  ASSERT_TRUE(reader.Create(*PluginSession(), file_, &error)) << error;
  EXPECT_FALSE(reader.details->CloseDetails(0)) << "no dialog is shown";

  bool closed = false, ranAfterClose = false, closedAgain = true;
  int result = 0;
  {
    ui::automation::ScopedClient client({[&](ui::Dialog&) {
                                           // The host ends the dialog from a message it handles
                                           // while the dialog runs.
                                           ui::automation::Post([&] {
                                             // The first call only asks the run to end. The window
                                             // still exists when the second one comes, so that
                                             // succeeds too.
                                             closed = reader.details->CloseDetails(0);
                                             closedAgain = reader.details->CloseDetails(0);
                                           });
                                           // Queued behind the closing message, so it would run if
                                           // the loop went on to handle what is still waiting.
                                           ui::automation::Post([&] { ranAfterClose = true; });
                                         },
                                         {}});
    // Returns only when the run has ended; the posted lambdas refer to locals of this test, which
    // live longer than that.
    result = reader.details->ShowDetails(0);
  }
  EXPECT_TRUE(result);
  EXPECT_TRUE(closed) << "the window lives on until the run has ended";
  EXPECT_TRUE(closedAgain);
  EXPECT_FALSE(ranAfterClose) << "the run ended at CloseDetails";
  EXPECT_FALSE(reader.details->CloseDetails(0)) << "the dialog is gone";
}

TEST_F(FileDetails, NestedDialogHandsTheRecordBack) {
  host::ReaderHandle reader;
  std::string error;
  ASSERT_TRUE(PluginSession());
  ASSERT_TRUE(reader.Create(*PluginSession(), file_, &error)) << error;
  int depth = 0;
  bool outerClosed = false;
  {
    ui::automation::ScopedClient client({[&](ui::Dialog&) {
                                           // The same client serves both dialogs, so the inner
                                           // ShowDetails enters this callback again with depth 2
                                           // and falls through. Without the test on depth it would
                                           // open dialogs without end.
                                           if (++depth == 1) {
                                             EXPECT_TRUE(reader.details->ShowDetails(0));  // runs and ends
                                             // The inner dialog has ended by now, so this must
                                             // reach the outer one: ending a dialog has to put
                                             // back the record of the one below it, not clear it.
                                             outerClosed = reader.details->CloseDetails(0);
                                           }
                                         },
                                         {}});
    EXPECT_TRUE(reader.details->ShowDetails(0));
  }
  EXPECT_EQ(depth, 2);
  EXPECT_TRUE(outerClosed) << "the outer dialog can still be ended after the inner one";
}

TEST_F(FileDetails, ShowDetailsFailsWhenNothingCanShowTheDialog) {
  host::ReaderHandle reader;
  std::string error;
  ASSERT_TRUE(PluginSession());
  ASSERT_TRUE(reader.Create(*PluginSession(), file_, &error)) << error;
  // A client still registered here would let the dialog run and the check below fail for the wrong
  // reason.
  ASSERT_FALSE(ui::automation::HasClient());
  EXPECT_FALSE(reader.details->ShowDetails(0)) << "headless without an automation client";
}

}  // namespace
