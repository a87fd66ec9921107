// Benchmark of a whole export through the plug-in: CreateEncoder, Write in 64 KiB blocks,
// Close (with its finishing steps) on the music-like signal, against `ffmpeg -c:a aac` at the
// same bit rate and coder into MP4, in the same run. The encoder library fed the same frames
// directly is timed too, so that what the export adds around it shows on its own.
//
// export_bench [minutes]   (default 10)
#include "bench/bench_args.h"
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/signals.h"
#include "aacenc/aacenc32.h"
#include "export/aac_file_encoder.h"
#include "host/host_object.h"
#include "host/ref.h"
#include "host/session.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 3;
constexpr size_t kBlock = 64 * 1024;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Wall seconds of one export through the plug-in at 128 kbit/s LC, the thorough coder.
double ExportThroughPlugin(host::Session& session, const std::vector<int16_t>& pcm, const std::string& path) {
  quarn::PcmFormat format{44100, 16, 2};
  const Clock::time_point start = Clock::now();
  host::Ref<quarn::IAudioFile> file;
  if (!session.EncoderFactory()->CreateEncoder(file.out(), &format, nullptr) || !file) return -1;
  auto access = host::QueryRef<quarn::IEncoderAccess>(file.get());
  auto& settings = static_cast<quarn::AacFileEncoder*>(access->GetEncoder())->settings;
  settings.vbrMode = 0;
  settings.bitRate = 128;
  settings.aacProfile = quarn::kProfileLc;
  settings.codecQuality = 1;
  settings.sampleRate = 0;
  auto stream = host::QueryRef<quarn::IStreamSession>(file.get());
  auto sink = host::QueryRef<quarn::IPcmSink>(file.get());
  if (!file->SetFileName(path.c_str(), nullptr) || !stream->Open(nullptr)) return -1;
  const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
  const size_t size = pcm.size() * 2;
  for (size_t done = 0; done < size; done += kBlock)
    if (!sink->Write(bytes + done, static_cast<uint32_t>(std::min(kBlock, size - done)), 0, nullptr)) return -1;
  if (!stream->Close(nullptr)) return -1;
  return Since(start);
}

// Wall seconds of the encoder library alone on the same frames (the thorough coder, quality 9).
double EncodeWithLibraryAlone(const std::vector<int16_t>& pcm) {
  static const char kEmpty[] = "";
  const Clock::time_point start = Clock::now();
  AacEncStream* stream = aacStreamOpen32(0, 0, 44100, 128, 2, 0, 0, 4, 0, 15500, 0, 9, 0, 0, kEmpty, kEmpty, kEmpty,
                                         kAacEncContractVersion);
  if (!stream) return -1;
  std::vector<uint8_t> out(kAacEncMaxAccessUnitBytes);
  constexpr size_t kFrameValues = 1024 * 2;
  for (size_t at = 0; at + kFrameValues <= pcm.size(); at += kFrameValues) {
    uint32_t bytes = 0;
    aacStreamEncodeFrame32(stream, pcm.data() + at, out.data(), kFrameValues, &bytes);
  }
  aacStreamClose32(stream);
  aacStreamDestroy32(stream);
  return Since(start);
}

double RunFfmpeg(const std::string& raw, const std::string& out) {
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "s16le", "-ar", "44100", "-ac", "2",
                                   "-i", raw, "-c:a", "aac", "-aac_coder", "twoloop", "-b:a", "128k", out};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Since(start) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const double minutes = quarn::bench::MinutesArg(argc, argv, 1, 10, 0.01, "export_bench [MINUTES > 0]");
  const auto dir = std::filesystem::temp_directory_path() / ("quarn-export-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  setenv("QUARN_REGISTRY_DIR", dir.c_str(), 1);

  std::printf("export of %.1f minutes of the music-like signal, 44100 Hz stereo, LC 128 kbit/s\n", minutes);
  const quarn::signals::Pcm pcm = quarn::signals::MusicLike(44100, minutes * 60);
  const std::string raw = (dir / "source.raw").string();
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(pcm.samples.data()),
                                             static_cast<std::streamsize>(pcm.samples.size() * 2));

  host::HostObject hostObject("Quarn Bench", "Export");
  std::string error;
  const char* buildDir = std::getenv("QUARN_BUILD_DIR");
  const std::string plugin = std::string(buildDir ? buildDir : QUARN_BUILD_DIR) + "/aac.so";
  auto session = host::Session::Open(plugin, hostObject, &error);
  if (!session) {
    std::fprintf(stderr, "cannot load %s: %s\n", plugin.c_str(), error.c_str());
    return 1;
  }
  double ours = 1e300, theirs = 1e300, library = 1e300;
  for (int round = 0; round < kRounds; ++round) {  // interleaved, best of each
    const double a = ExportThroughPlugin(*session, pcm.samples, (dir / "plugin.mp4").string());
    const double b = RunFfmpeg(raw, (dir / "ffmpeg.mp4").string());
    const double c = EncodeWithLibraryAlone(pcm.samples);
    if (a < 0 || b < 0 || c < 0) {
      std::fprintf(stderr, "a run failed (plug-in %.2f, ffmpeg %.2f, library %.2f)\n", a, b, c);
      return 1;
    }
    ours = std::min(ours, a);
    theirs = std::min(theirs, b);
    library = std::min(library, c);
  }
  std::printf("  (best of %d interleaved rounds; ffmpeg reads the same PCM from a file)\n", kRounds);
  std::printf("  plug-in  %8.2f s wall  (%llu bytes)\n", ours,
              static_cast<unsigned long long>(std::filesystem::file_size(dir / "plugin.mp4")));
  std::printf("  ffmpeg   %8.2f s wall  (%llu bytes)\n", theirs,
              static_cast<unsigned long long>(std::filesystem::file_size(dir / "ffmpeg.mp4")));
  std::printf("  library  %8.2f s wall  (the same frames straight into the encoder library)\n", library);
  std::printf("  ratio plug-in / ffmpeg: %.3f  (goal: at most 1.05)\n", ours / theirs);
  std::printf("  ratio plug-in / library alone: %.3f  (what the export adds)\n", ours / library);
  session.reset();
  std::filesystem::remove_all(dir);
  return 0;
}
