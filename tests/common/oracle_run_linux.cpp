// The temporary folders and the oracle commands of the Linux build: mkdtemp and a shell.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/common/oracle_tools.h"

namespace mp4_test {

// Both places are the system's temporary folder: the oracles run beside the tests.
TempDir::TempDir(Place) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quarn-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
  dir_ = tmpl;
}

TempDir::~TempDir() {
  if (std::getenv("MP4TEST_KEEP")) return;  // for looking at the files of a failing test
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

RunResult Run(const std::string& command) {
  RunResult r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

}  // namespace mp4_test
