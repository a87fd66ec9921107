// Guarded stops every exception at the boundary: the step fails, with a status saying why when
// the caller asked for one, and a step that runs through keeps its result and reports nothing.
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <stdexcept>

#include "contract/guarded.h"

namespace quarn {
namespace {

uint32_t SystemErrorOf(IStatus* status) {
  if (!status) return 0;
  const uint32_t error = status->GetSystemError();
  status->Release();
  return error;
}

TEST(Guarded, ExceptionsBecomeTheFailedResultAndAStatus) {
  struct Case {
    const char* what;
    void (*body)();
    uint32_t systemError;
  } const cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, platform::kErrorNotEnoughMemory},
      {"anything else", [] { throw std::runtime_error("x"); }, 0xFFFFFFFF},
      {"not even an exception type", [] { throw 7; }, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    IStatus* status = nullptr;
    EXPECT_EQ(Guarded(&status, -1,
                      [&] {
                        c.body();
                        return 1;
                      }),
              -1)
        << c.what;
    EXPECT_EQ(SystemErrorOf(status), c.systemError) << c.what;
    // Without a status pointer the failure is the result alone.
    EXPECT_EQ(Guarded(nullptr, std::optional<int>(),
                      [&] {
                        c.body();
                        return std::optional<int>(1);
                      }),
              std::nullopt)
        << c.what;
    EXPECT_FALSE(GuardedRun(c.body)) << c.what;
  }
}

TEST(Guarded, AStepThatRunsThroughKeepsItsResultAndReportsNothing) {
  IStatus* status = nullptr;
  EXPECT_EQ(Guarded(&status, -1, [] { return 5; }), 5);
  EXPECT_EQ(status, nullptr);
  int ran = 0;
  EXPECT_TRUE(GuardedRun([&] { ++ran; }));
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace quarn
