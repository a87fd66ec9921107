// What a test asks of its own process beyond the oracles: a forked copy of itself, and a limit
// on the size of the files it writes. Only the Linux build has both (child_process_linux.cpp);
// the Windows build keeps the tests that use them out of its run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace test_process {

/// Runs `body` in a copy of this process and waits for it; the copy is killed after `killAfter`
/// seconds unless that is negative. The copy's exit status (what `body` returned), or -1 when
/// it was killed or did not start.
int RunInChild(const std::function<int()>& body, double killAfter = -1);

/// In a child of RunInChild: a file system of `bytes` of its own over `folder`, seen by this
/// process only (a tmpfs in a mount namespace of its own), gone with it. False where that
/// cannot be done (not the superuser).
bool MountSmallDisk(const std::string& folder, uint64_t bytes);

/// While it lives, files this process writes cannot grow past `bytes`: the write fails.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  uint64_t saved_ = 0;
  void (*savedSignal_)(int) = nullptr;
};

}  // namespace test_process
