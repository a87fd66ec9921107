// Benchmark of the import path: decoding a stereo 128 kbit/s file through CreateReader, Open
// and 64 KiB reads of build/aac.so, against `faad -o /dev/null` and `ffmpeg -f null -` in the
// same run (times, ratios, peak memory and read calls of each as a process of its own); then
// seeks to random
// frames of a longer file, each followed by a one-second read, against the same reads from
// the start, as the cost of one seek in decoded access units.
//
// reader_bench [minutes] [seek-file-minutes]   (defaults 10 and 60)
#include "bench/bench_args.h"
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "contract/interfaces.h"
#include "host/session/plugin_library.h"
#include "host/session/ref.h"
#include "mp4/mp4.h"

namespace {

using host::Ref;
using namespace quarn;

constexpr int kRounds = 3;
constexpr int32_t kReadSize = 64 * 1024;

struct Run {
  double wall = -1;    // seconds; negative when the run failed
  double cpu = 0;      // user + system seconds of the process
  double peakMiB = 0;  // its peak resident memory
  long reads = -1;     // its read calls to the system (Linux's count in /proc), -1 unknown
};

// The read calls a finished child made, while it waits to be reaped.
long ReadCalls(pid_t pid) {
  std::FILE* io = std::fopen(("/proc/" + std::to_string(pid) + "/io").c_str(), "r");
  if (!io) return -1;
  long calls = -1;
  char line[128];
  while (std::fgets(line, sizeof line, io))
    if (std::sscanf(line, "syscr: %ld", &calls) == 1) break;
  std::fclose(io);
  return calls;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs `child` (returning an exit status) or `argv` in a process of its own and measures it.
Run Measure(const std::function<int()>& child, const std::vector<std::string>& argv = {}) {
  std::fflush(nullptr);  // or the child writes what is buffered here again
  const double start = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!argv.empty()) {
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execvp(args[0], args.data());
      _exit(127);
    }
    _exit(child());
  }
  int status = 0;
  rusage usage{};
  siginfo_t ended{};
  waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT);
  const long reads = ReadCalls(pid);
  wait4(pid, &status, 0, &usage);
  Run r;
  r.reads = reads;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) r.wall = Now() - start;
  r.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  r.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return r;
}

Run Best(const std::function<int()>& child, const std::vector<std::string>& argv = {}) {
  Run best;
  for (int i = 0; i < kRounds; ++i) {
    const Run r = Measure(child, argv);
    if (r.wall < 0) return r;
    if (best.wall < 0 || r.wall < best.wall) best = r;
  }
  return best;
}

bool Sh(const std::string& command) { return std::system(command.c_str()) == 0; }

// The plug-in, loaded as a host loads it, with the import descriptor's reader factory.
struct Plugin {
  std::unique_ptr<host::PluginLibrary> library;
  Ref<IPluginComponent> importer;
  IReaderFactory* factory = nullptr;

  Plugin() {
    std::string error;
    library = host::PluginLibrary::Load(std::string(QUARN_BUILD_DIR) + "/aac.so", &error);
    if (!library) return;
    Ref<IPluginComponent> root(library->GetPrimaryAudioObject());
    auto list = host::QueryRef<IComponentEnumerator>(root.get());
    if (!list || !list->GetComponent(0, importer.out())) return;
    void* out = nullptr;
    if (importer->QueryInterface(&IReaderFactory::kIid, &out) != kOk) return;
    importer->Release();  // the factory's reference belongs to the descriptor
    factory = static_cast<IReaderFactory*>(out);
  }
};

struct OpenReader {
  Ref<IUnknown> identity;
  Ref<IStreamSession> session;
  Ref<IPcmSource> pcm;
  Ref<ISeekable> seek;

  OpenReader(Plugin& plugin, const std::string& path) {
    IUnknown* reader = nullptr;
    if (!plugin.factory || !plugin.factory->CreateReader(path.c_str(), &reader, 0, 0, nullptr)) return;
    identity.reset(reader);
    session = host::QueryRef<IStreamSession>(reader);
    pcm = host::QueryRef<IPcmSource>(reader);
    seek = host::QueryRef<ISeekable>(reader);
    if (!session->Open(nullptr)) pcm.reset();
  }
  // Reads `bytes` (all when 0); false when a read fails before that.
  bool Read(std::vector<uint8_t>& buffer, uint64_t bytes = 0) {
    uint64_t done = 0;
    while (bytes == 0 || done < bytes) {
      uint32_t got = 0, state = 0;
      if (!pcm->Read(buffer.data(), kReadSize, &got, &state, nullptr)) return bytes == 0;
      done += got;
    }
    return true;
  }
};

int DecodeWithPlugin(const std::string& path) {
  Plugin plugin;
  OpenReader reader(plugin, path);
  if (!reader.pcm) return 1;
  std::vector<uint8_t> buffer(kReadSize);
  return reader.Read(buffer) ? 0 : 1;
}

// A longer file: the access units of `source` again and again, with its configuration.
bool Repeat(const std::string& source, int times, const std::string& out) {
  auto in = mp4::Reader::Open(source);
  if (!in) return false;
  const mp4::TrackInfo& t = in->Track(0);
  auto w = mp4::Writer::Create(out);
  if (!w) return false;
  auto track = w->AddAudioTrack(t.timeScale);
  if (!track || !w->SetTrackEsConfiguration(*track, *t.decoderConfig)) return false;
  for (int i = 0; i < times; ++i)
    for (uint32_t id = 1; id <= t.sampleCount; ++id) {
      auto s = in->ReadSample(t.id, id);
      if (!s || !w->WriteSample(*track, s->bytes, s->duration)) return false;
    }
  return w->Close().ok();
}

void PrintRun(const char* name, const Run& r, const Run& reference) {
  if (r.wall < 0) {
    std::printf("  %-26s failed\n", name);
    return;
  }
  std::printf(
      "  %-24s %7.3f s wall %7.3f s cpu %6.1f MiB peak %7ld reads   %.2f x the faad time (cpu %.2f)\n", name,
      r.wall, r.cpu, r.peakMiB, r.reads, r.wall / reference.wall, r.cpu / reference.cpu);
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage = "reader_bench [MINUTES [SEEK_MINUTES]] (whole minutes, at least 1)";
  const int minutes = static_cast<int>(quarn::bench::MinutesArg(argc, argv, 1, 10, 1, kUsage));
  const int seekMinutes = static_cast<int>(quarn::bench::MinutesArg(argc, argv, 2, 60, 1, kUsage));
  char pattern[] = "/tmp/reader-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  const std::string file = dir + "/music.m4a", longFile = dir + "/long.m4a";

  std::printf("making a %d-minute stereo 128 kbit/s file with ffmpeg...\n", minutes);
  // Tones under noise, so the coder has something to spend its bits on.
  if (!Sh("ffmpeg -nostdin -v error -y -f lavfi -i "
          "'aevalsrc=exprs=0.3*sin(2*PI*440*t)*sin(2*PI*0.5*t)+0.1*random(0)|"
          "0.3*sin(2*PI*660*t)+0.1*random(1):s=44100:d=" +
          std::to_string(minutes * 60) + "' -c:a aac -b:a 128k " + file)) {
    std::fprintf(stderr, "ffmpeg failed\n");
    return 1;
  }

  std::printf("decoding it, best of %d runs, each in a process of its own:\n", kRounds);
  const Run faad = Best(nullptr, {"faad", "-o", "/dev/null", file});
  const Run ffmpeg = Best(nullptr, {"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-f", "null", "-"});
  const Run plugin = Best([&] { return DecodeWithPlugin(file); });
  // The same process without decoding: the plug-in loaded and the file's index in memory.
  const Run loaded = Best([&] {
    Plugin p;
    auto index = mp4::Reader::Open(file);
    return p.factory && index ? 0 : 1;
  });
  PrintRun("faad -o /dev/null", faad, faad);
  PrintRun("ffmpeg -f null -", ffmpeg, faad);
  PrintRun("plug-in (64 KiB reads)", plugin, faad);
  std::printf("  plug-in / faad: %.2f wall, %.2f cpu (goal at most 0.90); plug-in / ffmpeg: %.2f wall\n",
              plugin.wall / faad.wall, plugin.cpu / faad.cpu, plugin.wall / ffmpeg.wall);
  std::printf("  plug-in peak beyond the loaded library and the sample index: %.1f MiB (goal under 16)\n",
              plugin.peakMiB - loaded.peakMiB);
  // Each read is a round trip to the server under Wine: the media is read ahead in blocks.
  const auto size = std::filesystem::file_size(file);
  const long decodeReads = std::max(1L, plugin.reads - loaded.reads);
  std::printf(
      "  plug-in reads for decoding beyond loading: %ld for %.1f MiB (%.0f bytes each); faad %ld, ffmpeg "
      "%ld\n",
      decodeReads, static_cast<double>(size) / (1 << 20), static_cast<double>(size) / decodeReads, faad.reads,
      ffmpeg.reads);

  std::printf("seeking in a %d-minute file:\n", seekMinutes);
  if (!Repeat(file, std::max(1, seekMinutes / std::max(1, minutes)), longFile)) {
    std::fprintf(stderr, "cannot make the long file\n");
    return 1;
  }
  Plugin p;
  OpenReader reader(p, longFile);
  if (!reader.pcm) return 1;
  std::vector<uint8_t> buffer(kReadSize);
  const uint64_t second = 44100 * 4;
  const uint64_t frames = reader.pcm->GetTotalBytes() / 4;
  const int seeks = 100;
  // Best of several rounds of each, alternating, as a few milliseconds are measured.
  double sequential = 1e9, seeking = 1e9;
  for (int round = 0; round < 2 * kRounds; ++round) {
    reader.seek->Seek(0, nullptr);
    double start = Now();
    for (int i = 0; i < seeks; ++i) reader.Read(buffer, second);
    sequential = std::min(sequential, Now() - start);
    std::mt19937_64 random(7);
    start = Now();
    for (int i = 0; i < seeks; ++i) {
      reader.seek->Seek(random() % (frames - 44100), nullptr);
      reader.Read(buffer, second);
    }
    seeking = std::min(seeking, Now() - start);
  }
  const double unitTime = sequential / (seeks * 44100.0 / 1024);
  const double perSeek = (seeking - sequential) / seeks;
  std::printf("  %d one-second reads from the start %.3f s; each after a seek %.3f s (ratio %.2f)\n", seeks,
              sequential, seeking, seeking / sequential);
  std::printf("  one seek costs %.1f us = %.2f decoded access units (goal at most 2)\n", perSeek * 1e6,
              perSeek / unitTime);
  std::filesystem::remove_all(dir);
  return 0;
}
