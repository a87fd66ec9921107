// The default settings in the user's registry: loaded by the export descriptor's Init from the
// host's IHostProductInfo, saved by its Exit through the stored host pointer. Every case runs
// in a child with a fresh load of the plug-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "export/aac_file_encoder.h"
#include "host/session/host_object.h"
#include "host/session/plugin_library.h"
#include "host/session/ref.h"
#include "platform/registry.h"
#include "tests/export/child_process.h"
#include "tests/common/temp_dir.h"

using namespace quarn;
using export_test::RunInChild;

namespace {

constexpr const char* kVendor = "Vendor A";    // host slot 4
constexpr const char* kProduct = "Product B";  // host slot 6
const std::string kKey =
    std::string("Software\\") + kVendor + "\\" + kProduct + "\\MPEG-4 Advanced Audio Coding (AAC)\\";

// The ten persisted values in their order, with the field each holds.
struct Persisted {
  const char* name;
  int32_t EncoderSettings::*field;
};
const Persisted kPersisted[] = {
    {"DefBitRate", &EncoderSettings::bitRate},
    {"DefVbrMode", &EncoderSettings::vbrMode},
    {"DefCodecQuality", &EncoderSettings::codecQuality},
    {"DefAacProfile", &EncoderSettings::aacProfile},
    {"DefUsePNS", &EncoderSettings::usePns},
    {"DefHintForStreaming", &EncoderSettings::hintForStreaming},
    {"DefOptimize", &EncoderSettings::optimize},
    {"DefDownmix", &EncoderSettings::downmix},
    {"DefMuxIntoVideo", &EncoderSettings::muxIntoVideo},
    {"DefExportAAC", &EncoderSettings::exportAac},
};

EncoderSettings BuiltInDefaults() {
  EncoderSettings s{};
  s.ResetToDefaults();
  return s;
}

std::vector<int32_t> Fields(const EncoderSettings& s) {
  const auto* p = reinterpret_cast<const int32_t*>(&s);
  return {p, p + 16};
}

class SettingsPersistence : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("QUARN_REGISTRY_DIR", dir_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("QUARN_REGISTRY_DIR"); }

  // What the steps ("init", "exit", "init-null", "encoder") give in a child with a fresh
  // plug-in: for "encoder", the sixteen fields of a new encoder's settings; at the end the
  // references the plug-in still holds on the host object.
  static std::vector<int32_t> Child(std::vector<std::string> steps) {
    return RunInChild([&](std::vector<int32_t>& out) {
      std::string error;
      auto lib = host::PluginLibrary::Load(std::string(QUARN_BUILD_DIR) + "/aac.so", &error);
      if (!lib) return false;
      host::Ref<IPluginComponent> root(lib->GetPrimaryAudioObject());
      auto enumerator = host::QueryRef<IComponentEnumerator>(root.get());
      host::Ref<IPluginComponent> exporter;
      if (!enumerator || !enumerator->GetComponent(1, exporter.out())) return false;
      void* f = nullptr;
      if (exporter->QueryInterface(&IID_IEncoderFactory, &f) != kOk) return false;
      auto* factory = static_cast<IEncoderFactory*>(f);
      host::HostObject hostObject(kVendor, kProduct);
      for (const std::string& step : steps) {
        if (step == "init" && !exporter->Init(hostObject.Unknown(), nullptr)) return false;
        if (step == "init-null" && !exporter->Init(nullptr, nullptr)) return false;
        if (step == "exit" && !exporter->Exit()) return false;
        if (step == "encoder") {
          const PcmFormat format{44100, 16, 2};
          host::Ref<IAudioFile> encoder;
          if (!factory->CreateEncoder(encoder.out(), &format, nullptr) || !encoder) return false;
          auto access = host::QueryRef<IEncoderAccess>(encoder.get());
          const auto* object = static_cast<const AacFileEncoder*>(access->GetEncoder());
          for (int32_t v : Fields(object->settings)) out.push_back(v);
        }
      }
      exporter->Release();  // the factory's reference
      out.push_back(hostObject.RefCount());
      return true;
    });
  }

  static platform::RegKey OpenKey() {
    platform::RegKey key = nullptr;
    platform::RegOpenKey(platform::Hive::CurrentUser, kKey.c_str(), platform::KEY_READ, &key);
    return key;
  }

  static void Store(const char* name, uint32_t type, const std::string& bytes) {
    platform::RegKey key = nullptr;
    ASSERT_EQ(platform::RegCreateKey(platform::Hive::CurrentUser, kKey.c_str(), &key), 0u);
    ASSERT_EQ(platform::RegSetValue(key, name, type, reinterpret_cast<const uint8_t*>(bytes.data()),
                                    static_cast<uint32_t>(bytes.size())),
              0u);
    platform::RegCloseKey(key);
  }
  static void StoreDword(const char* name, uint32_t value) {
    platform::RegKey key = nullptr;
    ASSERT_EQ(platform::RegCreateKey(platform::Hive::CurrentUser, kKey.c_str(), &key), 0u);
    ASSERT_EQ(platform::RegSetValueDword(key, name, value), 0u);
    platform::RegCloseKey(key);
  }

  // Names of the values in the user hive's file, in file order.
  std::vector<std::string> StoredNames() const {
    std::ifstream in(dir_.path() / "user.reg");
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);)
      if (line.size() > 1 && line[0] == '"') names.push_back(line.substr(1, line.find('"', 1) - 1));
    return names;
  }

  mp4_test::TempDir dir_;
};

TEST_F(SettingsPersistence, FreshUserGetsBuiltInDefaultsAndExitWritesTheTenValues) {
  const std::vector<int32_t> out = Child({"init", "encoder", "exit"});
  ASSERT_EQ(out.size(), 17u);
  EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + 16), Fields(BuiltInDefaults()));
  EXPECT_EQ(out[16], 0) << "references left on the host object";

  platform::RegKey key = OpenKey();
  ASSERT_NE(key, nullptr) << kKey;
  std::vector<std::string> expectedNames;
  for (const Persisted& p : kPersisted) {
    expectedNames.push_back(p.name);
    uint32_t type = 0, value = 0, size = sizeof value;
    ASSERT_EQ(platform::RegQueryValue(key, p.name, &type, reinterpret_cast<uint8_t*>(&value), &size), 0u)
        << p.name;
    EXPECT_EQ(type, platform::REG_DWORD) << p.name;
    EXPECT_EQ(static_cast<int32_t>(value), BuiltInDefaults().*p.field) << p.name;
  }
  platform::RegCloseKey(key);
  // Nothing else: the fields that live only in memory are never written.
  std::vector<std::string> names = StoredNames();
  std::sort(names.begin(), names.end());
  std::sort(expectedNames.begin(), expectedNames.end());
  EXPECT_EQ(names, expectedNames);
}

TEST_F(SettingsPersistence, EachValueLoadsIntoItsOwnFieldAndIsSavedBack) {
  // Distinct numbers, so a value read into the wrong field shows.
  for (size_t i = 0; i < std::size(kPersisted); ++i)
    StoreDword(kPersisted[i].name, static_cast<uint32_t>(100 + i));
  // The fields without a value: set in the hive under other names they must not be read from.
  StoreDword("DefSampleRate", 8000);
  const std::vector<int32_t> out = Child({"init", "encoder", "exit"});
  ASSERT_EQ(out.size(), 17u);
  EncoderSettings expected = BuiltInDefaults();
  for (size_t i = 0; i < std::size(kPersisted); ++i)
    expected.*kPersisted[i].field = static_cast<int32_t>(100 + i);
  EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + 16), Fields(expected));

  platform::RegKey key = OpenKey();
  ASSERT_NE(key, nullptr);
  for (size_t i = 0; i < std::size(kPersisted); ++i) {
    uint32_t value = 0, size = sizeof value;
    ASSERT_EQ(
        platform::RegQueryValue(key, kPersisted[i].name, nullptr, reinterpret_cast<uint8_t*>(&value), &size),
        0u);
    EXPECT_EQ(value, 100 + i) << kPersisted[i].name;
  }
  platform::RegCloseKey(key);
}

TEST_F(SettingsPersistence, OnlyStoredValuesChangeTheDefaults) {
  StoreDword("DefBitRate", 128);
  const std::vector<int32_t> out = Child({"init", "encoder"});
  ASSERT_EQ(out.size(), 17u);
  EncoderSettings expected = BuiltInDefaults();
  expected.bitRate = 128;
  EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + 16), Fields(expected));
}

TEST_F(SettingsPersistence, TextValuesAreTakenBytewiseWhenTheyFitFourBytes) {
  struct Case {
    std::string bytes;  // REG_SZ data with its zero byte
    int32_t expected;
  };
  const Case cases[] = {
      {std::string("abc", 4), 0x00636261},  // four bytes: little-endian number
      {std::string("a", 2), 0x61},          // shorter data: the high bytes are zero
      {std::string("abcd", 5), 64},         // longer: not read, the default stays
  };
  for (const Case& c : cases) {
    Store("DefBitRate", platform::REG_SZ, c.bytes);
    const std::vector<int32_t> out = Child({"init", "encoder"});
    ASSERT_EQ(out.size(), 17u);
    EXPECT_EQ(out[0], c.expected) << c.bytes.size() << " bytes";
  }
}

TEST_F(SettingsPersistence, ExitWithoutAHostWritesNothing) {
  // No Init at all, and an Init without a host object: no host pointer, nothing to write.
  for (const auto& steps :
       {std::vector<std::string>{"exit"}, std::vector<std::string>{"init-null", "encoder", "exit"}}) {
    const std::vector<int32_t> out = Child(steps);
    ASSERT_FALSE(out.empty());
    if (out.size() == 17) {
      EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + 16), Fields(BuiltInDefaults()));
    }
    EXPECT_EQ(OpenKey(), nullptr) << "a key was written";
    EXPECT_TRUE(StoredNames().empty());
  }
}

}  // namespace
