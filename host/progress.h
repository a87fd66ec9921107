// A progress bar with speed and time left on standard error, shown only on a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace host {

class Progress {
 public:
  /// `total` in the unit of Update (sample frames); 0 when unknown.
  Progress(std::string label, uint64_t total, uint32_t unitsPerSecond);
  /// Forces the bar on or off (tests); by default on when standard error is a terminal.
  Progress(std::string label, uint64_t total, uint32_t unitsPerSecond, bool show);
  ~Progress();  // ends the line

  void Update(uint64_t done);

 private:
  std::string label_;
  uint64_t total_;
  uint32_t unitsPerSecond_;
  bool show_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_, lastDraw_;
};

}  // namespace host
