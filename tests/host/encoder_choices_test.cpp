// The encoder options of quarn-host against the settings dialog: each combination must give
// the record the dialog gives for the same choices, made there through automation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "export/aac_file_encoder.h"
#include "host/cli/encoder_choices.h"
#include "host/session/encoder_handle.h"
#include "host/session/session.h"
#include "host/cli/settings_summary.h"
#include "host/cli/stored_defaults.h"
#include "platform/registry.h"
#include "settings/bitrate_limits.h"
#include "settings/derive_settings.h"
#include "settings/settings_choices.h"
#include "tests/common/oracle_tools.h"

namespace {

using quarn::EncoderSettings;

class EncoderChoices : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A registry of its own: the records start from the built-in defaults.
    dir_ = new mp4_test::TempDir;
    // Both variables go into the environment before the host object and the session exist, so
    // nothing done while opening runs without them.
    setenv("QUARN_REGISTRY_DIR", dir_->Path("registry").c_str(), 1);
    setenv("QUARN_UI", "headless", 1);
    hostObject_ = new host::HostObject;
    std::string error;
    // release() hands the session to the raw static pointer, so TearDownTestSuite has to delete
    // it.
    session_ = host::Session::Open(std::string(QUARN_BUILD_DIR) + "/aac.so", *hostObject_, &error).release();
    ASSERT_NE(session_, nullptr) << error;
  }
  // Reverse order of creation: the session was opened on the host object, so it goes first. After
  // a failed Open session_ is null, and deleting it does nothing.
  static void TearDownTestSuite() {
    delete session_;
    delete hostObject_;
    delete dir_;
  }

  // The record after the command-line options `args` (as encode reads them), for a stereo
  // 44.1 kHz source of `seconds`.
  EncoderSettings RecordFor(const std::vector<std::string>& args, double seconds = 60, uint32_t channels = 2,
                            std::vector<std::string>* notes = nullptr, uint64_t* fitTargetBytes = nullptr) {
    host::ArgReader reader("encode", args);
    std::vector<host::Choice> choices;
    while (!reader.Done()) {
      const std::string a = reader.Take();
      EXPECT_TRUE(host::ReadChoice(a, reader, choices)) << a;
    }
    EXPECT_FALSE(reader.Failed());
    host::EncoderHandle encoder;
    std::string error;
    EXPECT_TRUE(encoder.Create(*session_, quarn::PcmFormat{44100, 16, channels}, &error)) << error;
    if (!encoder.file) return {};
    encoder.length->SetSourceLength(static_cast<uint32_t>(seconds * 44100));
    std::vector<quarn::IUnknown*> list{encoder.file.get()};
    const host::DialogOutcome outcome = host::ConfigureWithDialog(*session_, list, choices, false);
    EXPECT_TRUE(outcome.confirmed) << outcome.failure;
    if (notes) *notes = outcome.notes;
    auto access = host::QueryRef<quarn::IEncoderAccess>(encoder.file.get());
    auto* object = static_cast<quarn::AacFileEncoder*>(access->GetEncoder());
    if (fitTargetBytes) *fitTargetBytes = object->fitTargetBytes;
    return object->settings;
  }

  static mp4_test::TempDir* dir_;
  static host::HostObject* hostObject_;
  static host::Session* session_;
};

mp4_test::TempDir* EncoderChoices::dir_ = nullptr;
host::HostObject* EncoderChoices::hostObject_ = nullptr;
host::Session* EncoderChoices::session_ = nullptr;

// Reads the record as a run of 32-bit integers starting at bitRate, so bitRate must stay the first
// member and every field 32 bits wide. A new field of that kind is then compared without a change
// here.
std::string Show(const EncoderSettings& s) {
  const int32_t* f = &s.bitRate;
  std::string text;
  for (size_t i = 0; i < sizeof s / sizeof *f; ++i) text += std::to_string(f[i]) + " ";
  return text;
}

// Comparing the text form makes a failure print both records in full.
void ExpectSame(const EncoderSettings& a, const EncoderSettings& b, const std::string& what) {
  EXPECT_EQ(Show(a), Show(b)) << what;
}

TEST_F(EncoderChoices, OptionsGiveTheRecordOfTheMatchingPreset) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> same;  // choices of the dialog that must give the same record
  };
  const Case cases[] = {
      {{"--bitrate", "128", "--profile", "lc"}, {"--preset", "6"}},
      {{"--bitrate", "32", "--profile", "he"}, {"--preset", "1"}},
      {{"--vbr", "3", "--profile", "lc"}, {"--preset", "12"}},
      {{"--vbr", "0", "--profile", "he"}, {"--preset", "8"}},
      // Left to right: a later choice replaces what an earlier one set.
      {{"--bitrate", "64", "--preset", "6"}, {"--preset", "6"}},
      {{"--preset", "6", "--bitrate", "64"}, {"--profile", "lc", "--bitrate", "64"}},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const auto& a : c.options) what += a + " ";
    ExpectSame(RecordFor(c.options), RecordFor(c.same), what);
  }
}

TEST_F(EncoderChoices, SwitchesAndSizeSetTheirFieldsAsTheDialogDerivesThem) {
  const EncoderSettings base = RecordFor({"--preset", "6"});
  EXPECT_EQ(base.bitRate, 128);
  EXPECT_EQ(base.vbrMode, 0);
  EXPECT_EQ(base.aacProfile, quarn::kProfileLc);

  EncoderSettings s = RecordFor({"--preset", "6", "--adts", "--hint", "--mux-video"});
  EXPECT_EQ(s.exportAac, 1);
  EXPECT_EQ(s.hintForStreaming, 1);
  EXPECT_EQ(s.muxIntoVideo, 1);
  s.exportAac = base.exportAac;
  s.hintForStreaming = base.hintForStreaming;
  s.muxIntoVideo = base.muxIntoVideo;
  ExpectSame(s, base, "the switches change nothing else");

  // Downmixed, the constant-rate limits are those of one channel.
  const EncoderSettings mono = RecordFor({"--preset", "6", "--mono"});
  EXPECT_EQ(mono.downmix, 1);
  const auto limit = quarn::LookUpBitRateLimit(1, 128);
  ASSERT_TRUE(limit);
  EXPECT_EQ(mono.maxSampleRate, limit->maxSampleRate);
  EXPECT_EQ(mono.bandwidth, limit->bandwidth);
  // A mono source has nothing to downmix: the option changes nothing.
  ExpectSame(RecordFor({"--preset", "6", "--mono"}, 60, 1), RecordFor({"--preset", "6"}, 60, 1),
             "mono source");

  // Fit to size: 1 MB over 60 s is the calculator's rate for 1024 KB, and the export is
  // handed the exact size the rate was rounded up from.
  uint64_t target = 0;
  const EncoderSettings sized = RecordFor({"--size", "1"}, 60, 2, nullptr, &target);
  EXPECT_EQ(sized.fitToSize, 1);
  EXPECT_EQ(sized.vbrMode, 0);
  EXPECT_EQ(sized.bitRate, quarn::BitRateForSize(1024, 60));
  EXPECT_EQ(target, 1048576u);
  RecordFor({"--preset", "6"}, 60, 2, nullptr, &target);
  EXPECT_EQ(target, 0u);
}

// The same choices fed to the dialog's rules directly give the same record.
TEST_F(EncoderChoices, RecordsAreThoseOfTheDialogsRules) {
  using quarn::SettingsChoices;
  using quarn::SettingsMode;
  struct Case {
    std::vector<std::string> options;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*choose)(SettingsChoices&);
    bool warned;  // the dialog warns about the size and moves it to its bound
  };
  const Case cases[] = {
      {{"--preset", "6", "--mono"},
       [](SettingsChoices& c) {
         // The option's number indexes kPresets directly. Entry 0 exists in the numbering but is
         // refused on the command line.
         quarn::ApplyPreset(quarn::kPresets[6], c);
         c.downmix = true;
       },
       false},
      {{"--vbr", "5", "--profile", "he", "--hint"},
       [](SettingsChoices& c) {
         c.mode = SettingsMode::Variable;
         c.qualityEntry = 5;
         c.highEfficiency = true;
         c.hint = true;
       },
       false},
      {{"--bitrate", "48", "--profile", "he", "--adts", "--mux-video"},
       [](SettingsChoices& c) {
         c.mode = SettingsMode::Constant;
         c.bitRate = 48;
         c.highEfficiency = true;
         c.exportAac = true;
         c.mux = true;
       },
       false},
      {{"--size", "2"},
       [](SettingsChoices& c) {
         c.mode = SettingsMode::FitToSize;
         // The option counts in MB and the choices in KB: 2 * 1024 = 2048.
         c.sizeKilobytes = 2048;
       },
       false},
      {{"--size", "100"},
       [](SettingsChoices& c) {
         c.mode = SettingsMode::FitToSize;
         // 100 MB is 102400 KB, out of bounds for 60 s. CheckSize supplies the size it is moved
         // to, so the bound is not repeated here.
         c.sizeKilobytes = quarn::CheckSize(102400, 60).kilobytes;
       },
       true},
  };
  EncoderSettings defaults{};
  defaults.ResetToDefaults();
  for (const Case& c : cases) {
    std::string what;
    for (const auto& a : c.options) what += a + " ";
    // Fresh choices for each case, so that nothing carries over from the one before.
    SettingsChoices choices = quarn::ChoicesFromSettings(defaults, 60);
    c.choose(choices);
    std::vector<std::string> notes;
    const EncoderSettings record = RecordFor(c.options, 60, 2, &notes);
    // The channels, rate and seconds must match the source RecordFor sets up, or the derived
    // limits would differ.
    ExpectSame(record, quarn::DeriveSettings(choices, {2, 44100, 60}), what);
    EXPECT_EQ(!notes.empty(), c.warned) << what;
  }
}

TEST_F(EncoderChoices, BadValuesAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"--preset", "99"},    {"--preset", "0"}, {"--bitrate", "100"}, {"--vbr", "8"},
      {"--profile", "main"}, {"--size", "-3"},  {"--bitrate"},
  };
  for (const auto& args : cases) {
    host::ArgReader reader("encode", args);
    std::vector<host::Choice> choices;
    const std::string a = reader.Take();
    // True means only that the name is a known option. The bad or absent value shows in the
    // reader's Failed state, and no choice is added.
    EXPECT_TRUE(host::ReadChoice(a, reader, choices)) << a;
    EXPECT_TRUE(reader.Failed()) << a << " " << (args.size() > 1 ? args[1] : "");
    EXPECT_TRUE(choices.empty());
  }
}

// The host reads the stored defaults from the registry itself, as the plug-in reads them:
// data of up to four bytes is a little-endian number, longer data or a missing value leaves
// the built-in default.
TEST_F(EncoderChoices, StoredDefaultsAreReadFromTheRegistryAsThePluginReadsThem) {
  const char* component = "Stored Defaults Test";  // not the exporter's key, which the others use
  const std::string key = host::DefaultsKey(*hostObject_, component);
  EXPECT_EQ(key, "Software\\Quarn\\Quarn Host\\Stored Defaults Test\\");
  int32_t untouched = 7;
  EXPECT_FALSE(host::ReadStoredValue(key, "DefBitRate", &untouched));  // no key yet
  EXPECT_EQ(untouched, 7);

  const uint8_t rate[] = {0x40, 0x01, 0, 0}, mode[] = {0}, eightBytes[] = {0, 0, 0, 0, 0, 0, 0, 0},
                profile[] = {4, 0}, hint[] = {1, 0, 0, 0};
  const platform::RegValueWrite values[] = {
      {"DefBitRate", platform::REG_DWORD, rate, 4},
      {"DefVbrMode", platform::REG_BINARY, mode, 1},
      {"DefCodecQuality", platform::REG_BINARY, eightBytes, 8},
      {"DefAacProfile", platform::REG_BINARY, profile, 2},
      {"DefHintForStreaming", platform::REG_DWORD, hint, 4},
  };
  platform::RegKey handle{};
  ASSERT_EQ(platform::RegCreateKey(platform::Hive::CurrentUser, key.c_str(), &handle), 0u);
  ASSERT_EQ(platform::RegSetValues(handle, values, static_cast<uint32_t>(std::size(values))), 0u);
  platform::RegCloseKey(handle);

  EncoderSettings expected{};
  expected.ResetToDefaults();
  expected.bitRate = 320;
  expected.vbrMode = 0;
  expected.aacProfile = quarn::kProfileLc;
  expected.hintForStreaming = 1;  // codecQuality keeps the built-in: eight bytes are no number
  ExpectSame(host::StoredDefaults(*hostObject_, component), expected, "stored defaults");
  int32_t quality = -1;
  EXPECT_FALSE(host::ReadStoredValue(key, "DefCodecQuality", &quality));
  EXPECT_EQ(quality, -1);
  EXPECT_FALSE(host::ReadStoredValue(key, "DefUsePNS", &quality));
}

// A host learns what each export is made with through the encoder's settings record
// interface: before the dialog the plug-in's defaults, after it the record the dialog wrote
// into that encoder (each of a batch its own), and only into a buffer of the record's size.
TEST_F(EncoderChoices, EachEncoderHandsOutTheRecordTheDialogSet) {
  struct Source {
    quarn::PcmFormat format;
    double seconds;
  };
  const Source sources[] = {{{44100, 16, 2}, 60}, {{32000, 16, 1}, 30}};
  host::EncoderHandle encoders[std::size(sources)];
  std::vector<quarn::IUnknown*> list;
  for (size_t i = 0; i < std::size(sources); ++i) {
    std::string error;
    ASSERT_TRUE(encoders[i].Create(*session_, sources[i].format, &error)) << error;
    ASSERT_TRUE(encoders[i].record);
    encoders[i].length->SetSourceLength(
        static_cast<uint32_t>(sources[i].seconds * sources[i].format.sampleRate));
    list.push_back(encoders[i].file.get());
  }
  // The plug-in's own view of an encoder's record.
  auto held = [](host::EncoderHandle& e) {
    auto access = host::QueryRef<quarn::IEncoderAccess>(e.file.get());
    return static_cast<quarn::AacFileEncoder*>(access->GetEncoder())->settings;
  };
  EncoderSettings defaults{};
  defaults.ResetToDefaults();
  for (host::EncoderHandle& e : encoders) {
    const auto before = host::SettingsRecordOf(e);
    ASSERT_TRUE(before);
    ExpectSame(*before, defaults, "before the dialog");
  }

  const std::vector<std::vector<std::string>> runs = {
      {"--preset", "6", "--adts"}, {"--vbr", "5", "--profile", "he", "--hint"}, {"--size", "2"}};
  for (const auto& args : runs) {
    host::ArgReader reader("encode", args);
    std::vector<host::Choice> choices;
    while (!reader.Done()) EXPECT_TRUE(host::ReadChoice(reader.Take(), reader, choices));
    const host::DialogOutcome outcome = host::ConfigureWithDialog(*session_, list, choices, false);
    ASSERT_TRUE(outcome.confirmed) << outcome.failure;
    for (size_t i = 0; i < std::size(encoders); ++i) {
      const std::string what = args[0] + " " + args[1] + ", source " + std::to_string(i);
      const auto record = host::SettingsRecordOf(encoders[i]);
      ASSERT_TRUE(record) << what;
      ExpectSame(*record, held(encoders[i]), what);
      EXPECT_NE(Show(*record), Show(defaults)) << what;
    }
    // The two sources differ in rate and channels, and so do their records.
    EXPECT_NE(Show(*host::SettingsRecordOf(encoders[0])), Show(*host::SettingsRecordOf(encoders[1])));
  }

  // Any other size, or no buffer, is refused and nothing is written.
  quarn::ISettingsRecord* slot = encoders[0].record.get();
  for (uint32_t bytes : {0u, 4u, 60u, 63u, 65u, 68u, 128u}) {
    uint8_t buffer[128];
    std::memset(buffer, 0xA5, sizeof buffer);
    EXPECT_FALSE(slot->GetSettingsRecord(buffer, bytes)) << bytes;
    EXPECT_TRUE(std::all_of(std::begin(buffer), std::end(buffer), [](uint8_t b) { return b == 0xA5; }))
        << bytes;
  }
  EXPECT_FALSE(slot->GetSettingsRecord(nullptr, quarn::kSettingsRecordBytes));
}

}  // namespace
