// Benchmark of the encoder library: the time to encode the music-like (and the speech-like)
// signal at LC 128 kbit/s and HE 64 kbit/s stereo through the library, through a bare FDK
// loop with the same settings, and with `ffmpeg -c:a aac` (its native encoder, LC only, at the
// same rate) in the same run; then the bit rates the constant and variable modes give on the
// reference signals.
//
// aacenc_bench [minutes]   (default 10, 0 for the tables alone; they use 30-second signals)
#include "bench/bench_args.h"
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

#include "tests/common/encoder_drive.h"
#include "bench/fdk_loop.h"
#include "bench/programs.h"
#include "tests/common/recorded_music.h"
#include "tests/common/signals.h"

namespace {

using quarn::bench::Timing;
using quarn::encoder_drive::EncodeOptions;
using quarn::encoder_drive::EncodeSignal;
using quarn::encoder_drive::KbitPerSecond;
using quarn::signals::Pcm;

// Each contender runs this many times and its lowest time counts, so one round slowed by other
// load on the machine does not decide the result.
constexpr int kRounds = 3;

// Adds up the CPU time of every thread of this process but not of child processes, so ffmpeg's
// share has to come from RunFfmpegAac instead.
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
  // Braced initialisers are evaluated left to right, so the wall clock is read first and then the
  // CPU clock, both straight after the job.
  Timing t{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
           ProcessCpuSeconds() - cpuStart};
  // Only the wall time marks a failure; the CPU time stays as measured.
  if (!ok) t.wall = -1;
  return t;
}

// Takes the minimum of each field separately, so wall and CPU may come from different rounds. A
// failed run's -1 is below any real time and therefore stays through all later rounds.
Timing Best(const Timing& a, const Timing& b) { return {std::min(a.wall, b.wall), std::min(a.cpu, b.cpu)}; }

// Writes the signal to a raw file for ffmpeg, runs the contenders in turn for kRounds rounds, then
// prints the best times and their ratios. A ratio of 1.05 means the library took 5% longer than
// the peer. With `he` set, ffmpeg still codes LC, so that ratio sets HE against LC at the same
// rate.
void CompareWithPeers(const char* name, const Pcm& pcm, bool he, int32_t kbps) {
  // The process id in the name keeps two runs at the same time from overwriting each other's
  // files.
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / ("aacenc_bench_" + std::to_string(getpid()));
  const std::filesystem::path raw = base.string() + ".raw", aac = base.string() + ".aac";
  FILE* f = std::fopen(raw.c_str(), "wb");
  // The && keeps fwrite away from a null file. A failed or short write only leaves ffmpeg out; the
  // library and the bare loop read the samples from memory.
  const bool written = f != nullptr && std::fwrite(pcm.samples.data(), sizeof(int16_t), pcm.samples.size(),
                                                   f) == pcm.samples.size();
  if (f != nullptr) std::fclose(f);
  std::printf("Encoding %.1f min of the %s signal, %d Hz stereo, %s %d kbit/s, afterburner on\n",
              static_cast<double>(pcm.frames()) / pcm.sampleRate / 60, name, pcm.sampleRate, he ? "HE" : "LC",
              kbps);
  std::printf("  (best of %d interleaved rounds; ffmpeg reads the same PCM from a file and codes LC)\n",
              kRounds);
  EncodeOptions o;
  o.profile = he ? kAacEncProfileHe : kAacEncProfileLc;
  // The option takes kbit/s, whereas the bare loop multiplies by 1000 itself before it hands the
  // rate to FDK.
  o.bitRate = kbps;
  double libraryKbps = 0, bareKbps = 0;
  // Starting values larger than any real time, so the first round always replaces them.
  Timing library{1e300, 1e300}, bare{1e300, 1e300}, ffmpeg{1e300, 1e300};
  bool ffmpegRan = written;
  // Running the contenders in turn within a round spreads slow changes in machine speed over all
  // of them.
  for (int round = 0; round < kRounds; ++round) {
    library = Best(library, TimeHere([&] {
                     auto e = EncodeSignal(pcm, o);
                     libraryKbps = KbitPerSecond(e, pcm);
                     return e.opened;
                   }));
    bare = Best(bare, TimeHere([&] {
                  const int64_t bytes = quarn::bench::BareFdkEncode(pcm, he, kbps);
                  // Bytes to kbit/s over the signal's length: 960000 bytes for 60 s are 7680000
                  // bits, or 128 kbit/s. Each round overwrites the value.
                  bareKbps = static_cast<double>(bytes) * 8 /
                             (static_cast<double>(pcm.frames()) / pcm.sampleRate) / 1000;
                  return bytes >= 0;
                }));
    // After one failure ffmpeg is not started again, and the report says so in place of its times.
    if (!ffmpegRan) continue;
    const Timing there =
        quarn::bench::RunFfmpegAac(raw.string(), pcm.sampleRate, pcm.channels, kbps, aac.string());
    ffmpegRan = there.wall >= 0;
    ffmpeg = Best(ffmpeg, there);
  }
  std::error_code error;
  std::filesystem::remove(raw);
  std::filesystem::remove(aac, error);
  std::printf("  library   %8.2f s wall  %8.2f s CPU  (%.2f kbit/s)\n", library.wall, library.cpu,
              libraryKbps);
  std::printf("  bare FDK  %8.2f s wall  %8.2f s CPU  (%.2f kbit/s)\n", bare.wall, bare.cpu, bareKbps);
  std::printf("  ratio library / bare FDK: %.3f wall, %.3f CPU\n", library.wall / bare.wall,
              library.cpu / bare.cpu);
  if (!ffmpegRan) {
    std::printf("  ffmpeg    failed to run\n\n");
    return;
  }
  std::printf("  ffmpeg    %8.2f s wall  %8.2f s CPU\n", ffmpeg.wall, ffmpeg.cpu);
  std::printf("  ratio library / ffmpeg: %.3f wall, %.3f CPU\n\n", library.wall / ffmpeg.wall,
              library.cpu / ffmpeg.cpu);
  std::fflush(stdout);
}

// Length in seconds of each signal and recorded track in the tables, whatever number of minutes
// was given.
constexpr double kTableSeconds = 30;

/// "name@rate kbit/s" for each reference signal at each rate.
std::string RatesBySignal(const EncodeOptions& o, const std::vector<int32_t>& rates) {
  std::string text;
  char item[64];
  for (int32_t rate : rates) {
    // The names below are matched by position, so this must return music and then speech, ahead of
    // the tone and the silence.
    std::vector<Pcm> signals = quarn::encoder_drive::ProgramSignals(rate, kTableSeconds);
    signals.push_back(quarn::signals::Tone(rate, kTableSeconds, 1000));
    signals.push_back(quarn::signals::Silence(rate, kTableSeconds));
    const char* names[] = {"music", "speech", "tone", "silence"};
    for (size_t i = 0; i < signals.size(); ++i) {
      std::snprintf(item, sizeof item, " %s@%d %.1f", names[i], rate,
                    KbitPerSecond(EncodeSignal(signals[i], o), signals[i]));
      text += item;
    }
  }
  return text;
}

/// "90-100 in" when the level promises a range, else "between neighbours".
std::string PromiseText(const quarn::encoder_drive::VbrPromise& p, double kbps) {
  // A high end of zero or less marks a level that has no range of its own.
  if (p.high <= 0) return "between neighbours";
  char text[32];
  // Both ends belong to the range, and the unrounded rate is compared: 100.04 against 90-100 is
  // OUT although the table shows 100.0.
  std::snprintf(text, sizeof text, "%.0f-%.0f %s", p.low, p.high,
                kbps >= p.low && kbps <= p.high ? "in" : "OUT");
  return text;
}

/// The recorded tracks at `rate`, read once per rate.
const std::vector<std::pair<std::string, Pcm>>& Recorded(int32_t rate) {
  // The cache lives until the program ends. The returned reference points into it and holds only
  // until a call with a new rate, which may move the entries.
  static std::vector<std::pair<int32_t, std::vector<std::pair<std::string, Pcm>>>> byRate;
  for (const auto& [r, tracks] : byRate)
    if (r == rate) return tracks;
  // An empty result is stored too, so missing recordings are looked for once per rate.
  byRate.emplace_back(rate, quarn::recorded::RecordedMusic(kTableSeconds, rate));
  return byRate.back().second;
}

/// The average rate (kbit/s) of `o` over the recorded tracks at `rates`; 0 without them.
double RecordedRate(const EncodeOptions& o, const std::vector<int32_t>& rates) {
  double sum = 0;
  int count = 0;
  for (int32_t rate : rates) {
    for (const auto& [name, pcm] : Recorded(rate)) {
      // Every track counts equally, and once for each rate: three tracks at two rates give a mean
      // of six values.
      sum += KbitPerSecond(EncodeSignal(pcm, o), pcm);
      ++count;
    }
  }
  return count ? sum / count : 0;
}

// Prints one row per level, each rate followed by whether it keeps the level's promise. Encoder
// quality 9 and 6 are measured on the generated signals, the recorded tracks with the default
// quality of EncodeOptions.
void VbrTable(bool he) {
  std::printf(
      "Variable bit rate, %s, stereo (kbit/s): average of music-like and speech-like, and of three\n"
      "recorded tracks, %.0f s each\n",
      he ? "HE" : "LC", kTableSeconds);
  std::printf(
      "  level name          quality 9 promise               quality 6  promise               recorded  "
      "promise\n");
  const auto& promises = he ? quarn::encoder_drive::kHePromises : quarn::encoder_drive::kLcPromises;
  for (int level = 0; level < 8; ++level) {
    const auto& p = promises[level];
    const double high = quarn::encoder_drive::VbrProgramRate(he, level, kTableSeconds, 9);
    const double fast = quarn::encoder_drive::VbrProgramRate(he, level, kTableSeconds, 6);
    EncodeOptions o;
    o.profile = he ? kAacEncProfileHe : kAacEncProfileLc;
    // Variable modes start at 3, so levels 0 to 7 become modes 3 to 10.
    o.vbrMode = level + 3;
    const double recorded = RecordedRate(o, quarn::encoder_drive::VbrRates(he, level));
    std::printf("  %d     %-12s  %6.1f    %-20s  %6.1f     %-20s  %6.1f    %s\n", level, p.name, high,
                PromiseText(p, high).c_str(), fast, PromiseText(p, fast).c_str(), recorded,
                PromiseText(p, recorded).c_str());
    // Shows each row as soon as it is done, even when the output goes to a pipe or a file.
    std::fflush(stdout);
  }
  std::printf("  (LC levels 0 and 1 at 24000 and 32000 Hz, the others at 44100 and 48000 Hz)\n\n");
}

void CbrTable() {
  struct Row {
    int profile;
    int32_t bitRate;
  };
  static const Row kRows[] = {{5, 32},  {5, 48},  {5, 64},  {5, 80}, {4, 96},
                              {4, 128}, {4, 192}, {4, 256}, {4, 320}};
  std::printf("Constant bit rate, stereo, afterburner on: rate per signal, %.0f s each (kbit/s)\n",
              kTableSeconds);
  for (const Row& r : kRows) {
    EncodeOptions o;
    o.profile = r.profile;
    o.bitRate = r.bitRate;
    // The temporary string behind c_str() lives until printf returns. The recorded average uses
    // 44100 Hz alone, the generated signals both rates.
    std::printf("  %s %3d: %s recorded@44100 %.1f\n", r.profile == kAacEncProfileHe ? "HE" : "LC", r.bitRate,
                RatesBySignal(o, {44100, 48000}).c_str(), RecordedRate(o, {44100}));
    std::fflush(stdout);
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  // The lower limit of 0 lets the timing be skipped; a negative or malformed number prints the
  // usage and exits with status 2.
  const double minutes =
      quarn::bench::MinutesArg(argc, argv, 1, 10, 0, "aacenc_bench [MINUTES] (0: only the bit-rate tables)");
  if (minutes > 0) {
    // Both signals are held in memory whole: ten minutes of 16-bit stereo at 44100 Hz take about
    // 106 MB each. They are freed before the tables start.
    const Pcm music = quarn::signals::MusicLike(44100, minutes * 60);
    const Pcm speech = quarn::signals::SpeechLike(44100, minutes * 60);
    CompareWithPeers("music-like", music, false, 128);
    CompareWithPeers("music-like", music, true, 64);
    CompareWithPeers("speech-like", speech, false, 128);
    CompareWithPeers("speech-like", speech, true, 64);
  }
  VbrTable(false);
  VbrTable(true);
  CbrTable();
  return 0;
}
