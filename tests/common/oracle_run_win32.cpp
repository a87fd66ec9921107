// The temporary folders and the oracle commands of the Windows build, under Wine. The oracles
// are Linux programs: Wine starts an ELF file it is asked to run, but neither waits for it nor
// learns its exit status, so each command runs from a small shell script that leaves its output
// and status in files, and Run waits for the status file. The folders lie on Wine's drive Z:
// (the Linux root) below QUARN_TEST_TMP and are named "Z:/..."; a command names them "/...".
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/common/oracle_tools.h"

namespace mp4_test {
namespace {

// The Linux path of the folder for temporary folders and scripts, from the test's environment.
std::string TestTmp() {
  const char* dir = std::getenv("QUARN_TEST_TMP");
  if (!dir || dir[0] != '/') {
    ADD_FAILURE() << "QUARN_TEST_TMP names no Linux folder";
    return "/tmp";
  }
  return dir;
}

std::string OnDriveZ(const std::string& linuxPath) { return "Z:" + linuxPath; }

// Every "Z:/" of a command becomes "/", so the Linux side finds the same files.
std::string ForLinux(std::string command) {
  for (size_t at = command.find("Z:/"); at != std::string::npos; at = command.find("Z:/", at))
    command.erase(at, 2);
  return command;
}

// Wine reuses process ids from one session to the next: the start time keeps names apart.
std::string Unique() {
  static const std::string process =
      std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
  static std::atomic<unsigned> counter{0};
  return process + "-" + std::to_string(counter++);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TempDir::TempDir() {
  const std::string base = TestTmp();
  std::error_code ignored;
  std::filesystem::create_directories(OnDriveZ(base), ignored);
  for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
    const std::string candidate = OnDriveZ(base + "/mp4_test-" + Unique());
    if (CreateDirectoryA(candidate.c_str(), nullptr)) dir_ = candidate;
  }
  if (dir_.empty()) ADD_FAILURE() << "no temporary folder in " << base;
}

RunResult Run(const std::string& command) {
  RunResult r;
  const std::string base = TestTmp() + "/run-" + Unique();
  const std::string script = base + ".sh", output = base + ".out", status = base + ".status";
  {
    std::ofstream out(OnDriveZ(script), std::ios::binary);
    out << "export PATH=/usr/local/bin:/usr/bin:/bin\n"
        << "( " << ForLinux(command) << " ) >'" << output << "' 2>&1 </dev/null\n"
        << "echo $? >'" << status << ".part' && mv '" << status << ".part' '" << status << "'\n";
    if (!out) return r;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::string line = "/bin/sh " + script;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    r.output = "cannot start /bin/sh: error " + std::to_string(GetLastError());
    return r;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // The oracles take seconds at most; ten minutes is a hung one.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (GetFileAttributesA(OnDriveZ(status).c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (std::chrono::steady_clock::now() > deadline) {
      r.output = "timed out: " + command;
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  r.status = std::atoi(ReadText(OnDriveZ(status)).c_str());
  r.output = ReadText(OnDriveZ(output));
  for (const std::string& f : {script, output, status}) DeleteFileA(OnDriveZ(f).c_str());
  return r;
}

}  // namespace mp4_test
