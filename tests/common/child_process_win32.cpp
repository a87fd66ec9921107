// Windows has neither fork, signals, pseudo terminals nor a per-process limit on file sizes: the
// tests that need them are filtered out of the Windows run, and reaching these is a failure of
// that filter.
#include <gtest/gtest.h>

#include "tests/common/child_process.h"

namespace test_process {

int RunInChild(const std::function<int()>&, double) {
  ADD_FAILURE() << "no forked children on Windows: filter this test out of the Windows run";
  return -1;
}

Child::Child(const Program&) {
  ADD_FAILURE() << "no signals to started programs on Windows: filter this test out of the Windows run";
}
Child::Child(Child&& other) noexcept = default;
Child::~Child() = default;
bool Child::Signal(int) const { return false; }
bool Child::Write(std::string_view) { return false; }
void Child::CloseInput() {}
Ending Child::Wait() { return {}; }
std::optional<Ending> Child::WaitFor(double) { return Ending{}; }

TerminalRun RunOnTerminal(const Program&, std::optional<TerminalSize>) {
  ADD_FAILURE() << "no pseudo terminals on Windows: filter this test out of the Windows run";
  return {};
}

bool MountSmallDisk(const std::string&, uint64_t) {
  ADD_FAILURE() << "no mount namespaces on Windows: filter this test out of the Windows run";
  return false;
}

FileSizeLimit::FileSizeLimit(uint64_t) {
  ADD_FAILURE() << "no file size limit on Windows: filter this test out of the Windows run";
}

FileSizeLimit::~FileSizeLimit() = default;

}  // namespace test_process
