/*
 * Changes one counter from several threads at once and checks both the final value and the values
 * handed back to the callers. A plain ++ on a volatile would pass neither check reliably, since
 * volatile does not make the read and the write one step.
 */
#include "platform/interlocked.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace platform {
namespace {

// Each new value comes back to exactly one caller, so a count seen as 0 is seen once.
TEST(Interlocked, ConcurrentChangesReturnEachNewValueOnce) {
  constexpr int kThreads = 4, kSteps = 20000;
  int32_t volatile counter = 0;
  // Each thread appends to its own inner vector, and the outer one keeps its size while they run,
  // so recording needs no lock.
  std::vector<std::vector<int32_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kSteps; ++i) seen[t].push_back(InterlockedIncrement(&counter));
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, kThreads * kSteps);
  // New values run from 1 to 80000, hence one slot more than there are steps; slot 0 stays unused.
  std::vector<int> hits(kThreads * kSteps + 1, 0);
  for (const auto& values : seen)
    for (int32_t v : values) ++hits.at(static_cast<size_t>(v));
  for (size_t v = 1; v < hits.size(); ++v) ASSERT_EQ(hits[v], 1) << v;

  threads.clear();
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kSteps; ++i) InterlockedDecrement(&counter);
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(InterlockedDecrement(&counter), -1);
  EXPECT_EQ(InterlockedIncrement(&counter), 0);
}

}  // namespace
}  // namespace platform
