// Benchmark of the encoder library: the time to encode the music-like signal at 128 kbit/s LC
// against `ffmpeg -c:a aac` with the same coder in the same run, and the bit rates that the
// constant and variable modes give on the reference signals.
//
// aacenc_bench [minutes]   (default 10; the bit-rate tables use 30-second signals)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/aacenc_bench.h"
#include "bench/signals.h"

namespace {

using quarn::aacenc_bench::EncodeOptions;
using quarn::aacenc_bench::EncodeSignal;
using quarn::aacenc_bench::KbitPerSecond;
using quarn::signals::Pcm;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

/// Runs a command through the shell; false when it fails.
bool Run(const std::string& command) {
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// The best of `runs` timings of `job`.
template <typename Job>
double BestTime(int runs, Job job) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!job()) return -1;
    best = std::min(best, Seconds(std::chrono::steady_clock::now() - start));
  }
  return best;
}

void CompareWithFfmpeg(double minutes) {
  const Pcm music = quarn::signals::MusicLike(44100, minutes * 60);
  const std::filesystem::path raw =
      std::filesystem::temp_directory_path() / ("aacenc_bench_" + std::to_string(getpid()) + ".raw");
  if (FILE* f = std::fopen(raw.c_str(), "wb")) {
    std::fwrite(music.samples.data(), sizeof(int16_t), music.samples.size(), f);
    std::fclose(f);
  }
  std::printf("Encoding %.1f min of the music-like signal, 44100 Hz stereo, LC 128 kbit/s, two-loop coder\n",
              minutes);
  double kbps = 0;
  const double library = BestTime(2, [&] {
    EncodeOptions o;
    auto e = EncodeSignal(music, o);
    kbps = KbitPerSecond(e, music);
    return e.opened;
  });
  const std::string command = "ffmpeg -nostdin -v error -y -f s16le -ar 44100 -ac 2 -i '" + raw.string() +
                              "' -c:a aac -aac_coder twoloop -b:a 128k -f adts /dev/null";
  const double ffmpeg = BestTime(2, [&] { return Run(command); });
  std::filesystem::remove(raw);
  std::printf("  library   %8.2f s  (%.2f kbit/s)\n", library, kbps);
  if (ffmpeg < 0) {
    std::printf("  ffmpeg    failed to run\n");
    return;
  }
  std::printf("  ffmpeg    %8.2f s\n", ffmpeg);
  std::printf("  ratio library / ffmpeg: %.3f  (goal: at most 1.05)\n\n", library / ffmpeg);
  std::fflush(stdout);
}

constexpr double kTableSeconds = 30;

/// "name@rate kbit/s" for each signal of the program material and the tone and silence.
std::string RatesBySignal(const EncodeOptions& o, const std::vector<int32_t>& rates) {
  std::string text;
  char item[64];
  for (int32_t rate : rates) {
    std::vector<Pcm> signals = quarn::aacenc_bench::ProgramSignals(rate, kTableSeconds);
    signals.push_back(quarn::signals::Tone(rate, kTableSeconds, 1000));
    signals.push_back(quarn::signals::Silence(rate, kTableSeconds));
    const char* names[] = {"music", "speech", "tone", "silence"};
    for (size_t i = 0; i < signals.size(); ++i) {
      std::snprintf(item, sizeof item, " %s@%d %.1f", names[i], rate, KbitPerSecond(EncodeSignal(signals[i], o), signals[i]));
      text += item;
    }
  }
  return text;
}

void VbrTable(bool he) {
  std::printf("Variable bit rate, %s, stereo: average of music and speech, 30 s each (kbit/s)\n", he ? "HE" : "LC");
  std::printf("  level name         two-loop  promise              fast coder  per signal (two-loop)\n");
  const auto& promises = he ? quarn::aacenc_bench::kHePromises : quarn::aacenc_bench::kLcPromises;
  for (int level = 0; level < 8; ++level) {
    const auto& p = promises[level];
    const double thorough = quarn::aacenc_bench::VbrProgramRate(he, level, kTableSeconds, 9);
    const double fast = quarn::aacenc_bench::VbrProgramRate(he, level, kTableSeconds, 6);
    char promise[32] = "between neighbours";
    if (p.high > 0) {
      std::snprintf(promise, sizeof promise, "%.0f-%.0f %s", p.low, p.high,
                    thorough >= p.low && thorough <= p.high ? "in" : "OUT");
    }
    EncodeOptions o;
    o.profile = he ? 5 : 4;
    o.vbrMode = level + 3;
    std::printf("  %d     %-11s  %6.1f    %-19s  %6.1f     %s\n", level, p.name, thorough, promise, fast,
                RatesBySignal(o, quarn::aacenc_bench::VbrRates(he, level)).c_str());
    std::fflush(stdout);
  }
  std::printf("\n");
}

void CbrTable() {
  struct Row {
    int profile;
    int32_t bitRate;
  };
  static const Row kRows[] = {{5, 32}, {5, 48}, {5, 64}, {5, 80}, {4, 96}, {4, 128}, {4, 192}, {4, 256}, {4, 320}};
  std::printf("Constant bit rate, stereo, two-loop coder: rate per signal, 30 s each (kbit/s)\n");
  for (const Row& r : kRows) {
    EncodeOptions o;
    o.profile = r.profile;
    o.bitRate = r.bitRate;
    std::printf("  %s %3d: %s\n", r.profile == 5 ? "HE" : "LC", r.bitRate, RatesBySignal(o, {44100, 48000}).c_str());
    std::fflush(stdout);
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const double minutes = argc > 1 ? std::atof(argv[1]) : 10.0;
  if (minutes > 0) CompareWithFfmpeg(minutes);
  VbrTable(false);
  VbrTable(true);
  CbrTable();
  return 0;
}
