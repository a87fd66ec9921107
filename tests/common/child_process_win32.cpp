// Windows has neither fork nor a per-process limit on file sizes: the tests that need them are
// filtered out of the Windows run, and reaching these is a failure of that filter.
#include <gtest/gtest.h>

#include "tests/common/child_process.h"

namespace test_process {

int RunInChild(const std::function<int()>&, double) {
  ADD_FAILURE() << "no forked children on Windows: filter this test out of the Windows run";
  return -1;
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
