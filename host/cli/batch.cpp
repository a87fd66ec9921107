/*
 * Worker threads draw job indices from one shared atomic counter until it passes the count, so a
 * slow job holds up only its own thread.
 */
#include "host/cli/batch.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace host {

std::vector<bool> RunParallel(size_t count, unsigned threads, const std::function<bool(size_t)>& job) {
  // Not vector<bool> yet: its packed bits would make threads writing neighbouring results race.
  std::vector<char> results(count, 0);
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i = next++; i < count; i = next++) results[i] = job(i) ? 1 : 0;
  };
  const size_t n = std::clamp<size_t>(threads, 1, std::max<size_t>(count, 1));
  if (n == 1) {
    worker();
  } else {
    std::vector<std::thread> pool;
    for (size_t t = 0; t < n; ++t) pool.emplace_back(worker);
    for (auto& t : pool) t.join();
  }
  return std::vector<bool>(results.begin(), results.end());
}

unsigned DefaultJobs() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace host
