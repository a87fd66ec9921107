/*
 * Turns a running count of finished units into a status line on standard error. Update and Add
 * change the count under the mutex and call Draw, which limits how often the line is repainted and
 * has the static Line lay out the text. Message takes the same mutex to erase the line, print its
 * text and paint the line again. With the display off, Update and Add return at once, while
 * Message still prints.
 */
#include "host/cli/progress.h"

#include <algorithm>
#include <cstdio>

#include "host/cli/terminal.h"

namespace host {
std::string FormatClock(double seconds) {
  // Negative times count as zero and fractions are dropped: 3725.9 gives "1:02:05".
  const long s = static_cast<long>(std::max(0.0, seconds));
  char text[32];
  if (s >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

Progress::Progress(std::string label, uint64_t total, uint32_t unitsPerSecond)
    : Progress(std::move(label), total, unitsPerSecond, ErrorIsTerminal()) {}

Progress::Progress(std::string label, uint64_t total, uint32_t unitsPerSecond, bool show)
    : label_(std::move(label)),
      total_(total),
      unitsPerSecond_(std::max<uint32_t>(unitsPerSecond, 1)),
      show_(show),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

Progress::~Progress() {
  if (drawn_) std::fputc('\n', stderr);
}

// With 441000 of 882000 units done at 44100 per second after 2 s, media is 10 s, speed 5.0x and
// the time left 2 s. Those numbers take 25 characters, so 80 columns leave a room of 51; an
// 8-character name then gets a 43-character bar with 21 filled.
std::string Progress::Line(const std::string& label, uint64_t done, uint64_t total, uint32_t unitsPerSecond,
                           double elapsed, int columns) {
  const double media = static_cast<double>(done) / unitsPerSecond;
  const double speed = elapsed > 0 ? media / elapsed : 0;
  char stats[96];
  if (total) {
    const double fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    // A count past the total leaves zero here instead of wrapping around.
    const double left =
        speed > 0 ? static_cast<double>(total - std::min(done, total)) / unitsPerSecond / speed : 0;
    std::snprintf(stats, sizeof stats, " %3d%% %s %.1fx %s left", static_cast<int>(fraction * 100),
                  FormatClock(elapsed).c_str(), speed, FormatClock(left).c_str());
  } else {
    std::snprintf(stats, sizeof stats, " %s done %s %.1fx", FormatClock(media).c_str(),
                  FormatClock(elapsed).c_str(), speed);
  }
  // The last column stays free: a line that fills it makes some terminals wrap.
  const size_t width = static_cast<size_t>(std::max(columns - 1, 1));
  const std::string statText = stats;
  std::string name = label;
  if (!total) {
    if (name.size() + statText.size() > width)
      name.resize(width > statText.size() ? width - statText.size() : 0);
    return (name + statText).substr(0, width);
  }
  // The name gives way first, then the bar shrinks, then the numbers are cut.
  constexpr size_t kMinBar = 5, kMaxBar = 50;
  const size_t room = width > statText.size() + 3 ? width - statText.size() - 3 : 0;  // " [" and "]"
  if (name.size() + kMinBar > room) {
    // A room of 20 keeps 15 characters of a long name, the dots included; with 3 or fewer to keep,
    // the name goes and the bar takes its place.
    const size_t keep = room > kMinBar ? room - kMinBar : 0;
    name = keep > 3 ? name.substr(0, keep - 3) + "..." : "";
  }
  const size_t barWidth = std::min(kMaxBar, room - std::min(room, name.size()));
  const size_t filled = static_cast<size_t>(
      std::min(1.0, static_cast<double>(done) / static_cast<double>(total)) * static_cast<double>(barWidth));
  const std::string line =
      name + " [" + std::string(filled, '#') + std::string(barWidth - filled, ' ') + "]" + statText;
  return line.substr(0, width);
}

// The caller holds mutex_. Unless forced, a repaint within 100 ms of the last one is skipped, but
// the first is not.
void Progress::Draw(bool force) {
  const auto now = std::chrono::steady_clock::now();
  if (!force && drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  drawn_ = true;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const std::string line = Line(label_, done_, total_, unitsPerSecond_, elapsed, TerminalColumns());
  // Back to the start of the line, the new text, and the rest of the old one cleared.
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
}

void Progress::Update(uint64_t done) {
  if (!show_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  done_ = done;
  // Reaching the total forces a repaint, so the finished state is not lost to the time limit.
  Draw(total_ && done_ >= total_);
}

void Progress::Add(uint64_t more) {
  if (!show_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  done_ += more;
  Draw(total_ && done_ >= total_);
}

void Progress::Message(std::FILE* out, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (show_ && drawn_) std::fputs("\r\033[K", stderr);
  std::fprintf(out, "%s\n", text.c_str());
  // Flushed before the bar returns, so that the text comes out ahead of it when both go to one
  // terminal.
  std::fflush(out);
  if (show_ && drawn_) Draw(true);
}

}  // namespace host
