// Benchmark of the encoder library: the time to encode the music-like (and the speech-like)
// signal at 128 kbit/s LC against `ffmpeg -c:a aac` with the same coder in the same run, and
// the bit rates that the constant and variable modes give on the reference signals.
//
// aacenc_bench [minutes]   (default 10, 0 for the tables alone; they use 30-second signals)
#include "bench/bench_args.h"
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

constexpr int kRounds = 3;

/// Wall-clock and CPU seconds of one run.
struct Timing {
  double wall = 0, cpu = 0;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

/// Times `job` in this process; a negative wall time when it fails.
template <typename Job>
Timing TimeHere(Job job) {
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ProcessCpuSeconds();
  const bool ok = job();
  Timing t{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), ProcessCpuSeconds() - cpuStart};
  if (!ok) t.wall = -1;
  return t;
}

/// Runs a program and times it, its CPU time from the kernel's account of the child; a
/// negative wall time when it cannot run or fails.
Timing TimeProgram(std::vector<std::string> args) {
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

void CompareWithFfmpeg(const char* name, const Pcm& pcm) {
  const std::filesystem::path base = std::filesystem::temp_directory_path() / ("aacenc_bench_" + std::to_string(getpid()));
  const std::filesystem::path raw = base.string() + ".raw", aac = base.string() + ".aac";
  FILE* f = std::fopen(raw.c_str(), "wb");
  const bool written = f != nullptr && std::fwrite(pcm.samples.data(), sizeof(int16_t), pcm.samples.size(), f) ==
                                           pcm.samples.size();
  if (f != nullptr) std::fclose(f);
  std::printf("Encoding %.1f min of the %s signal, 44100 Hz stereo, LC 128 kbit/s, two-loop coder\n",
              static_cast<double>(pcm.frames()) / pcm.sampleRate / 60, name);
  std::printf("  (best of %d interleaved rounds; ffmpeg reads the same PCM from a file)\n", kRounds);
  double kbps = 0;
  Timing library{1e300, 1e300}, ffmpeg{1e300, 1e300};
  bool ffmpegRan = written;
  for (int round = 0; round < kRounds; ++round) {
    const Timing here = TimeHere([&] {
      auto e = EncodeSignal(pcm, EncodeOptions{});
      kbps = KbitPerSecond(e, pcm);
      return e.opened;
    });
    library = {std::min(library.wall, here.wall), std::min(library.cpu, here.cpu)};
    if (!ffmpegRan) continue;
    const Timing there = TimeProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "s16le", "-ar", "44100", "-ac",
                                      "2", "-i", raw.string(), "-c:a", "aac", "-aac_coder", "twoloop", "-b:a", "128k",
                                      "-f", "adts", aac.string()});
    ffmpegRan = there.wall >= 0;
    ffmpeg = {std::min(ffmpeg.wall, there.wall), std::min(ffmpeg.cpu, there.cpu)};
  }
  // Its rate without the 7-byte ADTS header of every frame.
  std::error_code error;
  const double adtsBytes = static_cast<double>(std::filesystem::file_size(aac, error));
  const double frames = std::ceil(static_cast<double>(pcm.frames()) / 1024) + 1;
  const double ffmpegKbps = (adtsBytes - 7 * frames) * 8 / (static_cast<double>(pcm.frames()) / pcm.sampleRate) / 1000;
  std::filesystem::remove(raw);
  std::filesystem::remove(aac, error);
  std::printf("  library   %8.2f s wall  %8.2f s CPU  (%.2f kbit/s)\n", library.wall, library.cpu, kbps);
  if (!ffmpegRan) {
    std::printf("  ffmpeg    failed to run\n\n");
    return;
  }
  std::printf("  ffmpeg    %8.2f s wall  %8.2f s CPU  (%.2f kbit/s)\n", ffmpeg.wall, ffmpeg.cpu, ffmpegKbps);
  std::printf("  ratio library / ffmpeg: %.3f wall, %.3f CPU  (goal: at most 1.05)\n\n", library.wall / ffmpeg.wall,
              library.cpu / ffmpeg.cpu);
  std::fflush(stdout);
}

constexpr double kTableSeconds = 30;

/// "name@rate kbit/s" for each reference signal at each rate.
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

/// "90-100 in" when the level promises a range, else "between neighbours".
std::string PromiseText(const quarn::aacenc_bench::VbrPromise& p, double kbps) {
  if (p.high <= 0) return "between neighbours";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f-%.0f %s", p.low, p.high, kbps >= p.low && kbps <= p.high ? "in" : "OUT");
  return text;
}

void VbrTable(bool he) {
  std::printf("Variable bit rate, %s, stereo: average of music and speech, %.0f s each (kbit/s)\n",
              he ? "HE" : "LC", kTableSeconds);
  std::printf("  level name          two-loop  promise               fast coder  promise\n");
  const auto& promises = he ? quarn::aacenc_bench::kHePromises : quarn::aacenc_bench::kLcPromises;
  for (int level = 0; level < 8; ++level) {
    const auto& p = promises[level];
    const double thorough = quarn::aacenc_bench::VbrProgramRate(he, level, kTableSeconds, 9);
    const double fast = quarn::aacenc_bench::VbrProgramRate(he, level, kTableSeconds, 6);
    std::printf("  %d     %-12s  %6.1f    %-20s  %6.1f     %s\n", level, p.name, thorough,
                PromiseText(p, thorough).c_str(), fast, PromiseText(p, fast).c_str());
    std::fflush(stdout);
  }
  std::printf("  (LC levels 0 and 1 at 24000 and 32000 Hz, the others at 44100 and 48000 Hz)\n\n");
}

void CbrTable() {
  struct Row {
    int profile;
    int32_t bitRate;
  };
  static const Row kRows[] = {{5, 32}, {5, 48}, {5, 64}, {5, 80}, {4, 96}, {4, 128}, {4, 192}, {4, 256}, {4, 320}};
  std::printf("Constant bit rate, stereo, two-loop coder: rate per signal, %.0f s each (kbit/s)\n", kTableSeconds);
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
  const double minutes = quarn::bench::MinutesArg(argc, argv, 1, 10, 0, "aacenc_bench [MINUTES] (0: only the bit-rate tables)");
  if (minutes > 0) {
    CompareWithFfmpeg("music-like", quarn::signals::MusicLike(44100, minutes * 60));
    CompareWithFfmpeg("speech-like", quarn::signals::SpeechLike(44100, minutes * 60));
  }
  VbrTable(false);
  VbrTable(true);
  CbrTable();
  return 0;
}
