// A progress bar on standard error, shown only on a terminal: one line that fits the
// terminal's width, redrawn in place, with elapsed time, speed (x real time) and time left.
// Safe to use from several threads (a batch's encodes report into one bar).
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace host {

/// A time as "m:ss", or "h:mm:ss" from an hour on.
std::string FormatClock(double seconds);

class Progress {
 public:
  /// `total` in the unit of Update (sample frames); 0 when unknown.
  Progress(std::string label, uint64_t total, uint32_t unitsPerSecond);
  /// Forces the bar on or off (tests); by default on when standard error is a terminal.
  Progress(std::string label, uint64_t total, uint32_t unitsPerSecond, bool show);
  ~Progress();  // ends the line

  /// Sets what is done so far.
  void Update(uint64_t done);
  /// Adds to what is done.
  void Add(uint64_t more);
  /// Prints a line of text above the bar.
  void Message(std::FILE* out, const std::string& text);

  /// The bar's line for a width (without the carriage return); exposed for tests.
  static std::string Line(const std::string& label, uint64_t done, uint64_t total, uint32_t unitsPerSecond,
                          double elapsedSeconds, int columns);

 private:
  void Draw(bool force);
  std::mutex mutex_;
  std::string label_;
  uint64_t total_;
  uint64_t done_ = 0;
  uint32_t unitsPerSecond_;
  bool show_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_, lastDraw_;
};

}  // namespace host
