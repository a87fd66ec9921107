// Running the peer programs of the benchmarks (ffmpeg) and timing them.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace quarn::bench {

/// Wall-clock and CPU seconds of one run; a negative wall time when it failed.
struct Timing {
  double wall = 0, cpu = 0;
};

inline double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

/// Runs a program (its standard output and error left as they are) and times it, its CPU
/// time from the kernel's account of the child.
inline Timing TimeProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {-1, 0};
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {-1, 0};
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          Seconds(usage.ru_utime) + Seconds(usage.ru_stime)};
}

/// `ffmpeg -c:a aac` (its native encoder, default coder) on raw 16-bit PCM into `out`, whose
/// name picks the container.
inline Timing RunFfmpegAac(const std::string& raw, int32_t rate, int32_t channels, int32_t kbps,
                           const std::string& out) {
  return TimeProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "s16le", "-ar", std::to_string(rate),
                      "-ac", std::to_string(channels), "-i", raw, "-c:a", "aac", "-b:a",
                      std::to_string(kbps) + "k", out});
}

}  // namespace quarn::bench
