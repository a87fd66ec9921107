// The temporary folders and the oracle commands of the Windows build, under Wine. The oracles
// are Linux programs: Wine starts an ELF file it is asked to run, but neither waits for it nor
// learns its exit status, so each command runs from a small shell script that leaves its output
// and status in files, and Run waits for the status file. The shared folders lie on Wine's
// drive Z: (the Linux root) below QUARN_TEST_TMP and are named "Z:/..."; a command names them
// "/...". The system's lie in its own temporary folder, which the oracles cannot name.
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

// Removes `folder` (in the long form) with everything in it. The file-system library's removal
// does not reach what a test made past MAX_PATH, even in the long form.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path.c_str(), entry.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        RemoveTree(path);
      else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveDirectoryW(path.c_str());
      else DeleteFileW(path.c_str());
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

TempDir::TempDir(Place place) {
  if (place == Place::kSystem) {
    std::error_code failed;
    const std::filesystem::path base = std::filesystem::temp_directory_path(failed);
    for (int attempt = 0; !failed && attempt < 100 && dir_.empty(); ++attempt) {
      const std::filesystem::path candidate = base / ("quarn-test-" + Unique());
      if (std::filesystem::create_directory(candidate, failed)) dir_ = candidate.string();
    }
    separator_ = '\\';
    if (dir_.empty()) ADD_FAILURE() << "no temporary folder in " << base.string();
    return;
  }
  const std::string base = TestTmp();
  std::error_code ignored;
  std::filesystem::create_directories(OnDriveZ(base), ignored);
  for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
    const std::string candidate = OnDriveZ(base + "/quarn-test-" + Unique());
    if (CreateDirectoryA(candidate.c_str(), nullptr)) dir_ = candidate;
  }
  if (dir_.empty()) ADD_FAILURE() << "no temporary folder in " << base;
}

TempDir::~TempDir() {
  if (dir_.empty() || std::getenv("MP4TEST_KEEP")) return;  // kept for looking at a failing test
  RemoveTree(L"\\\\?\\" + std::filesystem::path(dir_).make_preferred().wstring());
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
