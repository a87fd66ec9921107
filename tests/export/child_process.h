// Runs a piece of a test in a forked child, so that it gets a fresh load of the plug-in
// (its default settings and host pointer as at load). The child hands back 32-bit values
// through a pipe; it must not use gtest assertions.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/common/child_process.h"

namespace export_test {

/// Runs `body` in a child process; the values it appends come back. The child's exit status
/// is checked: `body` returns false for a failure it cannot report otherwise. The values are
/// few: the pipe holds them until the child has ended.
inline std::vector<int32_t> RunInChild(const std::function<bool(std::vector<int32_t>& out)>& body) {
  int fds[2];
  if (::pipe(fds) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  const int status = test_process::RunInChild([&] {
    ::close(fds[0]);
    std::vector<int32_t> out;
    const bool ok = body(out);
    const auto* bytes = reinterpret_cast<const char*>(out.data());
    size_t left = out.size() * sizeof(int32_t);
    while (left > 0) {
      const ssize_t n = ::write(fds[1], bytes, left);
      if (n <= 0) return 3;
      bytes += n;
      left -= static_cast<size_t>(n);
    }
    ::close(fds[1]);
    return ok ? 0 : 2;
  });
  ::close(fds[1]);
  std::vector<int32_t> values;
  int32_t v;
  char* p = reinterpret_cast<char*>(&v);
  size_t have = 0;
  for (;;) {
    const ssize_t n = ::read(fds[0], p + have, sizeof v - have);
    if (n <= 0) break;
    have += static_cast<size_t>(n);
    if (have == sizeof v) {
      values.push_back(v);
      have = 0;
    }
  }
  ::close(fds[0]);
  EXPECT_EQ(status, 0) << "child status";
  return values;
}

}  // namespace export_test
