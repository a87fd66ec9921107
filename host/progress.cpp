/*
 * Draws a single status line on standard error, rewritten in place by a leading carriage return.
 * Update derives speed from media time over the wall time since construction, and the destructor
 * ends the line only if one was drawn.
 */
#include "host/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace host {

Progress::Progress(std::string label, uint64_t total, uint32_t unitsPerSecond)
    : Progress(std::move(label), total, unitsPerSecond, isatty(STDERR_FILENO) == 1) {}

// At least one unit per second, since Update divides by it.
Progress::Progress(std::string label, uint64_t total, uint32_t unitsPerSecond, bool show)
    : label_(std::move(label)), total_(total), unitsPerSecond_(std::max<uint32_t>(unitsPerSecond, 1)), show_(show),
      start_(std::chrono::steady_clock::now()), lastDraw_(start_) {}

Progress::~Progress() {
  if (drawn_) std::fputc('\n', stderr);
}

void Progress::Update(uint64_t done) {
  if (!show_) return;
  const auto now = std::chrono::steady_clock::now();
  const bool finished = total_ && done >= total_;
  // The first and the finishing update are drawn at once; those between wait 100 ms after the last
  // drawing.
  if (drawn_ && !finished && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  drawn_ = true;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double mediaSeconds = double(done) / unitsPerSecond_;
  const double speed = elapsed > 0 ? mediaSeconds / elapsed : 0;
  constexpr int kWidth = 30;
  if (total_) {
    const double fraction = std::min(1.0, double(done) / double(total_));
    const int filled = int(fraction * kWidth);
    // With 120000 of 480000 frames at 48000 per second done in 0.5 s, speed is 5 and 7.5 s of
    // media remain, so 1.5 s are left, shown as 0:01. The min keeps the unsigned subtraction from
    // wrapping when done passes total.
    const double left = speed > 0 ? (double(total_ - std::min(done, total_)) / unitsPerSecond_) / speed : 0;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%  %.1fx  %d:%02d left ", label_.c_str(), filled,
                 "##############################", kWidth - filled, "", int(fraction * 100), speed, int(left) / 60,
                 int(left) % 60);
  } else {
    std::fprintf(stderr, "\r%s %.1f s  %.1fx ", label_.c_str(), mediaSeconds, speed);
  }
  std::fflush(stderr);
}

}  // namespace host
