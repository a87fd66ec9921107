// Runs the jobs of a batch on up to N threads at a time; each job reports its own failure.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace host {

/// Calls job(i) for every i below `count`, `threads` at a time (at least one); the result of
/// each, in order.
std::vector<bool> RunParallel(size_t count, unsigned threads, const std::function<bool(size_t)>& job);

/// The default number of parallel jobs: the number of processors.
unsigned DefaultJobs();

}  // namespace host
