// What happens at load: the search-path set-up and the state of a fresh library. Every case
// loads the plug-in in a child process of its own, so each sees a first load.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "contract/interfaces.h"
#include "host/session/host_object.h"
#include "tests/common/child_process.h"
#include "tests/common/oracle_tools.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlugin = std::string(QUARN_BUILD_DIR) + "/aac.so";

// Each case runs in a child (test_process::RunInChild), whose exit status is the number of
// failed checks, in a temporary folder of the common kind.
using mp4_test::TempDir;
using test_process::RunInChild;

using GetPrimary = bool (*)(quarn::IPluginComponent**);
using Ready = int32_t (*)();

// A machine hive holding `lines` under the key of the shared folder; no file when null.
void WriteMachineHive(const fs::path& dir, const char* lines) {
  if (!lines) return;
  std::ofstream(dir / "system.reg") << "Windows Registry Editor Version 5.00\n\n"
                                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantor\\Shared]\n"
                                    << lines;
}

}  // namespace

TEST(Load, SearchPathSetUp) {
  const std::string folder = fs::canonical(QUARN_BUILD_DIR).string();  // of the loaded aac.so
  const std::string longPath = "/usr/bin:" + std::string(32767 - 9 - 1 - folder.size(), 'x');
  const std::string tooLong = longPath + "y";
  const std::string longValue = "\"Lib\"=\"/" + std::string(5000, 'v') + "\"\n";
  struct Case {
    const char* name;
    const char* hive;                          // lines under the key; null: no hive at all
    std::optional<std::string> before, after;  // PATH; absent: not set
  };
  const Case cases[] = {
      {"the registry value", "\"Lib\"=\"/opt/vantor shared/lib\"\n", "/usr/bin:/bin",
       "/usr/bin:/bin:/opt/vantor shared/lib"},
      {"no hive: the module's folder", nullptr, "/usr/bin", "/usr/bin:" + folder},
      {"the key without the value", "\"Other\"=\"/opt\"\n", "/usr/bin", "/usr/bin:" + folder},
      {"a value larger than the buffer", longValue.c_str(), "/usr/bin", "/usr/bin:" + folder},
      {"no PATH: the folder alone", nullptr, std::nullopt, folder},
      {"an empty PATH: the folder alone", nullptr, "", folder},
      // An empty entry would search the current directory.
      {"an empty value appends nothing", "\"Lib\"=\"\"\n", "/usr/bin", "/usr/bin"},
      {"up to the limit", nullptr, longPath, longPath + ":" + folder},
      // Cutting would drop the host's entries or leave a piece of the folder.
      {"past the limit nothing changes", nullptr, tooLong, tooLong},
  };
  ASSERT_EQ((longPath + ":" + folder).size(), 32767u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir registry;
    WriteMachineHive(registry.path(), c.hive);
    EXPECT_EQ(RunInChild([&] {
                setenv("QUARN_REGISTRY_DIR", registry.path().c_str(), 1);
                if (c.before) setenv("PATH", c.before->c_str(), 1);
                else unsetenv("PATH");
                if (!dlopen(kPlugin.c_str(), RTLD_NOW)) return 50;
                const char* path = getenv("PATH");
                return (path ? std::optional<std::string>(path) : std::nullopt) == c.after ? 0 : 1;
              }),
              0);
  }
}

TEST(Load, EachLoadAppendsOnceInEachProcess) {
  TempDir registry;  // no value "Lib"
  const std::string folder = fs::canonical(QUARN_BUILD_DIR).string();
  for (int process = 0; process < 2; ++process) {
    EXPECT_EQ(RunInChild([&] {
                setenv("QUARN_REGISTRY_DIR", registry.path().c_str(), 1);
                setenv("PATH", "/usr/bin", 1);
                void* lib = dlopen(kPlugin.c_str(), RTLD_NOW);
                if (!lib) return 50;
                int failures = std::string(getenv("PATH")) != "/usr/bin:" + folder;
                // A second dlopen of the loaded library is no load of its own.
                void* again = dlopen(kPlugin.c_str(), RTLD_NOW);
                failures += std::string(getenv("PATH")) != "/usr/bin:" + folder;
                dlclose(again);
                // Unloading and loading again appends once more.
                dlclose(lib);
                lib = dlopen(kPlugin.c_str(), RTLD_NOW);
                failures += std::string(getenv("PATH")) != "/usr/bin:" + folder + ":" + folder;
                return failures;
              }),
              0);
  }
}

TEST(Load, OnlyTheTwoEntryPointsAreExported) {
  FILE* nm = popen(("nm -D --defined-only " + kPlugin).c_str(), "r");
  ASSERT_NE(nm, nullptr);
  std::set<std::string> functions;
  char line[4096];
  int lines = 0;
  while (fgets(line, sizeof line, nm)) {
    ++lines;
    char type = 0;
    char name[4096] = {};
    if (sscanf(line, "%*s %c %4095s", &type, name) == 2 && std::strchr("TtWwi", type)) functions.insert(name);
  }
  ASSERT_EQ(pclose(nm), 0);
  EXPECT_EQ(functions,
            (std::set<std::string>{"QUARN_PLUGIN_GetPrimaryAudioObject", "QUARN_PLUGIN_ReadyToFinish"}));
  EXPECT_EQ(lines, 2) << "no data symbol either";
}

TEST(Load, FreshLibraryIsReadyToFinish) {
  EXPECT_EQ(RunInChild([&] {
              void* lib = dlopen(kPlugin.c_str(), RTLD_NOW);
              if (!lib) return 50;
              auto ready = reinterpret_cast<Ready>(dlsym(lib, "QUARN_PLUGIN_ReadyToFinish"));
              auto primary = reinterpret_cast<GetPrimary>(dlsym(lib, "QUARN_PLUGIN_GetPrimaryAudioObject"));
              int failures = ready() != 1;
              quarn::IPluginComponent* root = nullptr;
              failures += !primary(&root) || root == nullptr;
              failures += ready() != 1;
              return failures;
            }),
            0);
}

namespace {

// Which host object the stored host pointer is: Exit of the export descriptor saves the
// defaults under the registry path that the stored host names.
int HostPointerCase(const std::string& registry,
                    const std::function<void(quarn::IPluginComponent* enumerator,
                                             quarn::IPluginComponent* exporter)>& steps) {
  setenv("QUARN_REGISTRY_DIR", registry.c_str(), 1);
  void* lib = dlopen(kPlugin.c_str(), RTLD_NOW);
  if (!lib) return 50;
  auto primary = reinterpret_cast<GetPrimary>(dlsym(lib, "QUARN_PLUGIN_GetPrimaryAudioObject"));
  quarn::IPluginComponent* root = nullptr;
  if (!primary(&root)) return 51;
  void* list = nullptr;
  root->QueryInterface(&quarn::IID_IComponentEnumerator, &list);
  quarn::IPluginComponent* exporter = nullptr;
  static_cast<quarn::IComponentEnumerator*>(list)->GetComponent(1, &exporter);
  steps(root, exporter);
  exporter->Exit();
  return 0;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Load, HostPointerRules) {
  struct Case {
    const char* name;
    std::function<void(quarn::IPluginComponent*, quarn::IPluginComponent*, host::HostObject*)> steps;
    const char* savedUnder;  // product text of the host whose path the defaults went to
  };
  const Case cases[] = {
      {"the enumerator's later Init replaces, a descriptor's Init keeps",
       [](auto* root, auto* exporter, host::HostObject* h) {
         root->Init(h[0].Unknown(), nullptr);
         root->Init(h[1].Unknown(), nullptr);
         exporter->Init(h[2].Unknown(), nullptr);
       },
       "HostB"},
      {"a descriptor's Init as the very first call stores its argument",
       [](auto*, auto* exporter, host::HostObject* h) { exporter->Init(h[2].Unknown(), nullptr); }, "HostC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir registry;
    EXPECT_EQ(RunInChild([&] {
                host::HostObject hosts[] = {{"Vendor", "HostA"}, {"Vendor", "HostB"}, {"Vendor", "HostC"}};
                return HostPointerCase(registry.path(),
                                       [&](auto* root, auto* exporter) { c.steps(root, exporter, hosts); });
              }),
              0);
    const std::string hive = ReadAll(registry.path() / "user.reg");
    EXPECT_NE(
        hive.find(std::string("Software\\Vendor\\") + c.savedUnder + "\\MPEG-4 Advanced Audio Coding (AAC)"),
        std::string::npos)
        << hive;
    EXPECT_EQ(hive.find("HostA"), std::string::npos) << hive;
  }
  // Exit before any Init knows no host and writes nothing.
  TempDir registry;
  EXPECT_EQ(RunInChild([&] { return HostPointerCase(registry.path(), [](auto*, auto*) {}); }), 0);
  EXPECT_FALSE(fs::exists(registry.path() / "user.reg"));
}
