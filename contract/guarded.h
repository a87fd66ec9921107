// Guarded: where an exception stops inside the plug-in, before it could reach the host through
// the binary interfaces. The plug-in's own code throws only when memory cannot be had; any
// exception makes the guarded step fail instead of ending the host's process.
#pragma once

#include <new>
#include <utility>

#include "contract/status.h"
#include "platform/last_error.h"

namespace quarn {

/// Returns what `body` returns; when it throws, `failed`, with a status through `status` (when
/// given): system error 8 for memory that cannot be had, 0xFFFFFFFF for anything else.
template <class Result, class Body>
Result Guarded(IStatus** status, Result failed, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    ReportSystemError(status, platform::kErrorNotEnoughMemory);
  } catch (...) {
    ReportSystemError(status, 0xFFFFFFFF);
  }
  return failed;
}

/// Runs `body`, which returns nothing; false when it threw, and what it had not done stays
/// undone.
template <class Body>
bool GuardedRun(Body&& body) noexcept {
  return Guarded(nullptr, false, [&] {
    std::forward<Body>(body)();
    return true;
  });
}

}  // namespace quarn
