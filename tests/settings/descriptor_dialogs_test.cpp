// ConfigureEncoders and EditDefaults through build/aac.so, as a host calls them, with the
// automation interface of libquarn-platform.so standing in for the user.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "contract/interfaces.h"
#include "host/session/host_object.h"
#include "host/session/ref.h"
#include "host/session/session.h"
#include "tests/common/temp_dir.h"
#include "ui/ui.h"

namespace {

using host::Ref;
using quarn::IUnknown;
namespace au = ui::automation;
namespace fs = std::filesystem;

constexpr int kSettingsTemplate = 5000;
constexpr int kPresetList = 5041, kConstantRadio = 5010, kVariableRadio = 5011, kBitRateList = 5006,
              kQualityList = 5007, kProfileList = 5015;

// A missing control yields a text that matches no expected entry, so the comparison fails with a
// readable message instead of a null dereference.
std::string SelectedText(int id) {
  ui::Window* w = au::Find(id);
  return w ? w->ItemText(w->CurSel()) : "(no control)";
}

// One plug-in session for the binary, with the defaults' registry in a scratch folder.
class Plugin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new mp4_test::TempDir();
    setenv("QUARN_REGISTRY_DIR", scratch_->path().c_str(), 1);
    hostObject_ = new host::HostObject();
    std::string error;
    const std::string plugin = std::string(QUARN_BUILD_DIR) + "/aac.so";
    session_ = host::Session::Open(plugin, *hostObject_, &error).release();
    ASSERT_NE(session_, nullptr) << error;
    // Kept loaded after the session: unloading would also unload system libraries below the
    // encoder library (libgomp, libpixman) whose load-time allocations LeakSanitizer then
    // reports from unknown modules.
    ASSERT_NE(dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  }
  static void TearDownTestSuite() {
    delete session_;
    delete hostObject_;
    delete scratch_;
  }
  void SetUp() override {
    ASSERT_NE(session_, nullptr);
    ui::ForceBackend(ui::BackendKind::Headless);
  }

  static Ref<IUnknown> NewEncoder(uint32_t rate = 44100, uint32_t channels = 2) {
    quarn::PcmFormat format{rate, 16, channels};
    quarn::IAudioFile* encoder = nullptr;
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_TRUE(session_->EncoderFactory()->CreateEncoder(&encoder, &format, nullptr));
    EXPECT_NE(encoder, nullptr);
    return Ref<IUnknown>(encoder);
  }

  static Ref<IUnknown> NewReader() {
    const std::string path = scratch_->Path("tone.m4a");
    if (!fs::exists(path)) {
      const std::string command =
          "ffmpeg -v error -nostdin -y -f lavfi -i sine=frequency=440:duration=0.5 "
          "-c:a aac -b:a 96k '" +
          path + "'";
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    Ref<IUnknown> reader;
    EXPECT_TRUE(session_->ReaderFactory()->CreateReader(path.c_str(), reader.out(), 0, 0, nullptr));
    return reader;
  }

  static bool Configure(std::vector<IUnknown*> list) {
    return session_->EncoderFactory()->ConfigureEncoders(list.data(), static_cast<int32_t>(list.size()));
  }
  static bool EditDefaults() {
    // An exporter without the editor interface also ends in false, the same answer as a cancelled
    // dialog.
    auto editor = host::QueryRef<quarn::IDefaultsEditor>(session_->Exporter());
    return editor && editor->EditDefaults();
  }

  static mp4_test::TempDir* scratch_;
  static host::HostObject* hostObject_;
  static host::Session* session_;
};

mp4_test::TempDir* Plugin::scratch_ = nullptr;
host::HostObject* Plugin::hostObject_ = nullptr;
host::Session* Plugin::session_ = nullptr;

// Counts the dialogs that open and answers each with `answer`.
struct Counting {
  int opened = 0;
  // The lambda keeps `this`, so the object must stay where it was built: a copy would still count
  // into the original.
  au::ScopedClient client{au::Client{[this](ui::Dialog& d) {
                                       ++opened;
                                       EXPECT_EQ(d.TemplateId(), kSettingsTemplate);
                                       au::PressEnter(d);
                                     },
                                     {}}};
};

// Claims the encoder access interface but has no encoder behind it.
struct HollowEncoder : quarn::IEncoderAccess {
  // Answers to the encoder interface alone and refuses other ids with a null result and a negative
  // code.
  int32_t QUARN_STDCALL QueryInterface(const quarn::Guid* iid, void** out) override {
    if (!(*iid == quarn::IEncoderAccess::kIid)) {
      *out = nullptr;
      return static_cast<int32_t>(0x80004002);
    }
    *out = this;
    // The caller receives a reference of its own and has to release it; the test checks that this
    // happened.
    AddRef();
    return 0;
  }
  uint32_t QUARN_STDCALL AddRef() override { return ++refs; }
  // Never deletes, since the object lives on the test's stack; the count is there only to be
  // compared.
  uint32_t QUARN_STDCALL Release() override { return --refs; }
  void* QUARN_THISCALL GetEncoder() override { return nullptr; }
  uint32_t refs = 1;
};

// Reads the count from what Release returns after a matching AddRef, so the object ends with as
// many references as before.
uint32_t RefCount(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

TEST_F(Plugin, ConfigureRefusesAnythingButEncodersWithoutADialog) {
  Ref<IUnknown> encoder = NewEncoder();
  Ref<IUnknown> reader = NewReader();
  ASSERT_TRUE(reader);
  IUnknown* importer = session_->Importer();
  const uint32_t encoderRefs = RefCount(encoder.get());
  const uint32_t readerRefs = RefCount(reader.get());
  // Several lists begin with a good encoder, so one bad entry further on has to refuse the whole
  // call, not just be skipped.
  struct Case {
    const char* name;
    std::vector<IUnknown*> list;
  } cases[] = {
      {"a reader", {reader.get()}},
      {"an encoder, then a reader", {encoder.get(), reader.get()}},
      {"an encoder, then the import descriptor", {encoder.get(), importer}},
      {"an encoder, then a null entry", {encoder.get(), nullptr}},
      {"no entries", {}},
  };
  // Stays installed for the whole test, so a dialog opened by any refused call would be counted.
  Counting user;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Configure(c.list));
  }
  EXPECT_FALSE(session_->EncoderFactory()->ConfigureEncoders(nullptr, 1));
  IUnknown* one[] = {encoder.get()};
  EXPECT_FALSE(session_->EncoderFactory()->ConfigureEncoders(one, -1));
  HollowEncoder hollow;
  IUnknown* hollowList[] = {encoder.get(), &hollow};
  // The query succeeds here and only GetEncoder comes back null, so both steps have to be checked
  // before a dialog opens.
  EXPECT_FALSE(session_->EncoderFactory()->ConfigureEncoders(hollowList, 2));
  EXPECT_EQ(hollow.refs, 1u);
  // A count far beyond the list: refused at its first entry, before anything is sized by it.
  IUnknown* readerFirst[] = {reader.get()};
  EXPECT_FALSE(session_->EncoderFactory()->ConfigureEncoders(readerFirst, INT32_MAX));
  EXPECT_EQ(user.opened, 0);
  // The queries made on the way gave back their references.
  EXPECT_EQ(RefCount(encoder.get()), encoderRefs);
  EXPECT_EQ(RefCount(reader.get()), readerRefs);
  // The same encoder alone opens the dialog; Enter is OK.
  EXPECT_TRUE(Configure({encoder.get()}));
  // Also proves that the counter works: the 0 above means refusal, not a client that was never
  // called.
  EXPECT_EQ(user.opened, 1);
}

TEST_F(Plugin, ConfigureReturnsTheDialogsResult) {
  // Two encoders of different rate and channel count still share a single dialog.
  Ref<IUnknown> a = NewEncoder(), b = NewEncoder(48000, 1);
  int opened = 0;
  au::ScopedClient user(au::Client{[&](ui::Dialog& d) {
                                     ++opened;
                                     au::PressEscape(d);
                                   },
                                   {}});
  EXPECT_FALSE(Configure({a.get(), b.get()}));
  EXPECT_EQ(opened, 1);
  // Takes the client away while the scoped object is still alive, leaving nobody to answer a
  // dialog.
  au::SetClient({});
  // No user at all (no display, no automation): not OK, and nothing shown.
  EXPECT_FALSE(Configure({a.get()}));
  EXPECT_FALSE(EditDefaults());
}

TEST_F(Plugin, EditDefaultsReachesOnlyEncodersMadeAfterwards) {
  // Made while the defaults are still the built-in ones. The session is shared, and this test
  // leaves constant 128 as its defaults, so a later test in this fixture must not count on the
  // built-in values.
  Ref<IUnknown> before = NewEncoder();
  {
    au::ScopedClient user(au::Client{[](ui::Dialog& d) {
                                       EXPECT_TRUE(au::Find(kVariableRadio)->IsChecked());
                                       au::Select(au::Find(kPresetList), 6);  // CBR 128 LC
                                       au::PressEnter(d);
                                     },
                                     {}});
    ASSERT_TRUE(EditDefaults());
  }
  Ref<IUnknown> after = NewEncoder();
  struct Seen {
    bool constant;
    std::string bitRate, quality, profile;
  };
  // Opens the dialog on one encoder just to read it. Escape leaves the encoder unchanged, which is
  // why Configure is expected to return false.
  auto look = [&](IUnknown* encoder) {
    Seen seen{};
    au::ScopedClient user(au::Client{[&](ui::Dialog& d) {
                                       // Read while the dialog is open, as its controls can only
                                       // be found then. If no dialog opens, `seen` stays empty and
                                       // the comparisons fail.
                                       seen = {au::Find(kConstantRadio)->IsChecked(),
                                               SelectedText(kBitRateList), SelectedText(kQualityList),
                                               SelectedText(kProfileList)};
                                       au::PressEscape(d);
                                     },
                                     {}});
    EXPECT_FALSE(Configure({encoder}));
    return seen;
  };
  // The older encoder keeps the settings it was created with; a change of defaults does not reach
  // back to it.
  Seen old = look(before.get());
  EXPECT_FALSE(old.constant);
  EXPECT_EQ(old.quality, "Streaming :: Medium");
  EXPECT_EQ(old.profile, "HE (High Efficiency) AAC");
  Seen fresh = look(after.get());
  EXPECT_TRUE(fresh.constant);
  EXPECT_EQ(fresh.bitRate, "128");
  EXPECT_EQ(fresh.profile, "LC (Low Complexity) AAC");

  // Cancelling the defaults dialog keeps them.
  {
    au::ScopedClient user(au::Client{[](ui::Dialog& d) {
                                       // Picks a preset that differs from the stored 128, so a
                                       // cancel that saved anyway would show up in the third
                                       // encoder.
                                       au::Select(au::Find(kPresetList), 1);
                                       au::PressEscape(d);
                                     },
                                     {}});
    EXPECT_FALSE(EditDefaults());
  }
  Ref<IUnknown> third = NewEncoder();
  EXPECT_EQ(look(third.get()).bitRate, "128");
}

}  // namespace
