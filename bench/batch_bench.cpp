// Benchmark of a batch encode through quarn-host: eight one-minute files (the music-like
// signal, each with its own seed) encoded with --jobs 8 and with --jobs 1 in the same run,
// each through its own encoder. Prints both wall times and their ratio.
//
// batch_bench [minutes per file]   (default 1)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_args.h"
#include "tests/common/signals.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFiles = 8;

void Put16(std::ofstream& out, uint16_t v) {
  out.put(static_cast<char>(v & 0xFF)).put(static_cast<char>(v >> 8));
}
void Put32(std::ofstream& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

// A 16-bit PCM WAV file of the signal.
bool WriteWav(const std::string& path, const quarn::signals::Pcm& pcm) {
  std::ofstream out(path, std::ios::binary);
  const uint32_t data = static_cast<uint32_t>(pcm.samples.size() * 2);
  out.write("RIFF", 4);
  Put32(out, 36 + data);
  out.write("WAVEfmt ", 8);
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, static_cast<uint16_t>(pcm.channels));
  Put32(out, static_cast<uint32_t>(pcm.sampleRate));
  Put32(out, static_cast<uint32_t>(pcm.sampleRate * pcm.channels * 2));
  Put16(out, static_cast<uint16_t>(pcm.channels * 2));
  Put16(out, 16);
  out.write("data", 4);
  Put32(out, data);
  for (int16_t s : pcm.samples) Put16(out, static_cast<uint16_t>(s));
  return static_cast<bool>(out);
}

// Wall seconds of one `quarn-host encode` of every file into `outDir`, or a negative value
// when it fails.
double EncodeBatch(const std::vector<std::string>& inputs, const std::string& outDir, int jobs) {
  const std::string host = std::string(QUARN_BUILD_DIR) + "/quarn-host";
  const std::string jobText = std::to_string(jobs);
  std::vector<std::string> args = {host, "encode"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  for (const char* a : {"-d", outDir.c_str(), "-y", "--preset", "6", "--jobs", jobText.c_str()})
    args.push_back(a);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, host.c_str(), &actions, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const double minutes = quarn::bench::MinutesArg(argc, argv, 1, 1, 0.05, "batch_bench [minutes per file]");
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("batch_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The benchmark's own registry: stored defaults of the machine play no part.
  setenv("QUARN_REGISTRY_DIR", (dir / "registry").c_str(), 1);
  setenv("QUARN_UI", "headless", 1);
  std::vector<std::string> inputs;
  for (int i = 0; i < kFiles; ++i) {
    const std::string path = (dir / ("in" + std::to_string(i) + ".wav")).string();
    if (!WriteWav(path, quarn::signals::MusicLike(44100, minutes * 60, static_cast<uint32_t>(i + 1)))) {
      std::fprintf(stderr, "batch_bench: cannot write %s\n", path.c_str());
      return 1;
    }
    inputs.push_back(path);
  }
  const double one = EncodeBatch(inputs, (dir / "one").string(), 1);
  const double eight = EncodeBatch(inputs, (dir / "eight").string(), kFiles);
  std::filesystem::remove_all(dir);
  if (one < 0 || eight < 0) {
    std::fprintf(stderr, "batch_bench: quarn-host failed\n");
    return 1;
  }
  std::printf("batch of %d files of %.2f min, CBR 128 kbit/s LC, %u processors\n", kFiles, minutes,
              std::thread::hardware_concurrency());
  std::printf("  --jobs 1: %7.2f s\n", one);
  std::printf("  --jobs 8: %7.2f s\n", eight);
  std::printf("  ratio jobs 8 / jobs 1: %.3f\n", eight / one);
  return 0;
}
