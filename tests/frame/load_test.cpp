// What happens at load: the search-path set-up and the state of a fresh library. Every case
// loads the plug-in in a child process of its own, so each sees a first load.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "frame/interfaces.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlugin = std::string(QUARN_BUILD_DIR) + "/aac.so";

// Runs `body` in a child; the child's exit status is the number of failed checks.
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

struct TempDir {
  fs::path path;
  TempDir() {
    char pattern[] = "/tmp/quarn-load-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path); }
};

using GetPrimary = bool (*)(quarn::IPluginComponent**);
using Ready = int32_t (*)();

}  // namespace

TEST(Load, SearchPathFromTheRegistryValue) {
  TempDir registry;
  std::ofstream(registry.path / "system.reg") << "Windows Registry Editor Version 5.00\n\n"
                                                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantor\\Shared]\n"
                                                 "\"Lib\"=\"/opt/vantor shared/lib\"\n";
  EXPECT_EQ(InChild([&] {
              setenv("QUARN_REGISTRY_DIR", registry.path.c_str(), 1);
              setenv("PATH", "/usr/bin:/bin", 1);
              void* lib = dlopen(kPlugin.c_str(), RTLD_NOW);
              if (!lib) return 50;
              const std::string path = getenv("PATH");
              return path == "/usr/bin:/bin:/opt/vantor shared/lib" ? 0 : 1;
            }),
            0);
}

TEST(Load, SearchPathFallsBackToTheModuleFolderOncePerLoad) {
  TempDir registry;  // empty: no value "Lib"
  const std::string folder = fs::canonical(QUARN_BUILD_DIR).string();
  for (int process = 0; process < 2; ++process) {
    EXPECT_EQ(InChild([&] {
                setenv("QUARN_REGISTRY_DIR", registry.path.c_str(), 1);
                setenv("PATH", "/usr/bin", 1);
                void* lib = dlopen(kPlugin.c_str(), RTLD_NOW);
                if (!lib) return 50;
                int failures = std::string(getenv("PATH")) != "/usr/bin:" + folder;
                // Unloading and loading again appends once more.
                dlclose(lib);
                lib = dlopen(kPlugin.c_str(), RTLD_NOW);
                failures += std::string(getenv("PATH")) != "/usr/bin:" + folder + ":" + folder;
                return failures;
              }),
              0);
  }
}

TEST(Load, WithoutPathTheFolderAlone) {
  TempDir registry;
  const std::string folder = fs::canonical(QUARN_BUILD_DIR).string();
  EXPECT_EQ(InChild([&] {
              setenv("QUARN_REGISTRY_DIR", registry.path.c_str(), 1);
              unsetenv("PATH");
              if (!dlopen(kPlugin.c_str(), RTLD_NOW)) return 50;
              const char* path = getenv("PATH");
              return path && path == folder ? 0 : 1;
            }),
            0);
}

TEST(Load, FreshLibraryIsReadyToFinish) {
  EXPECT_EQ(InChild([&] {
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
