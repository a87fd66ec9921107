// Benchmark of a whole export through the plug-in (CreateEncoder, Write in 64 KiB blocks,
// Close with its finishing steps) on the music-like signal, at LC 128 kbit/s and HE 64 kbit/s
// stereo, against a bare FDK loop with the same settings (what the export adds around the
// encoder) and `ffmpeg -c:a aac` at the same rate into MP4 (its native encoder, LC only), all
// in the same run.
//
// export_bench [minutes]   (default 10)
#include "bench/bench_args.h"
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/fdk_loop.h"
#include "tests/common/plugin_export.h"
#include "bench/programs.h"
#include "tests/common/signals.h"
#include "host/session/host_object.h"
#include "host/session/session.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 3;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void Compare(host::Session& session, const quarn::signals::Pcm& pcm, const std::string& raw,
             const std::filesystem::path& dir, bool he, int32_t kbps) {
  std::printf("%s %d kbit/s stereo, afterburner on\n", he ? "HE" : "LC", kbps);
  quarn::plugin_export::ExportSettings x;
  x.profile = he ? quarn::kProfileHe : quarn::kProfileLc;
  x.kbps = kbps;
  const std::string ours = (dir / "plugin.mp4").string(), theirs = (dir / "ffmpeg.mp4").string();
  double plugin = 1e300, bare = 1e300, ffmpeg = 1e300;
  for (int round = 0; round < kRounds; ++round) {  // interleaved, best of each
    Clock::time_point start = Clock::now();
    const bool exported = quarn::plugin_export::ExportThroughPlugin(session, pcm.samples, 44100, 2, x, ours);
    const double a = Since(start);
    start = Clock::now();
    const bool encoded = quarn::bench::BareFdkEncode(pcm, he, kbps) >= 0;
    const double b = Since(start);
    const double c = quarn::bench::RunFfmpegAac(raw, 44100, 2, kbps, theirs).wall;
    if (!exported || !encoded || c < 0) {
      std::fprintf(stderr, "a run failed (plug-in %d, bare FDK %d, ffmpeg %.2f)\n", exported, encoded, c);
      return;
    }
    plugin = std::min(plugin, a);
    bare = std::min(bare, b);
    ffmpeg = std::min(ffmpeg, c);
  }
  std::printf("  plug-in   %8.2f s wall  (%llu bytes)\n", plugin,
              static_cast<unsigned long long>(std::filesystem::file_size(ours)));
  std::printf("  bare FDK  %8.2f s wall  (the same frames straight into FDK, nothing written)\n", bare);
  std::printf("  ffmpeg    %8.2f s wall  (%llu bytes, LC)\n", ffmpeg,
              static_cast<unsigned long long>(std::filesystem::file_size(theirs)));
  std::printf("  ratio plug-in / bare FDK: %.3f  (goal: at most 1.08)\n", plugin / bare);
  std::printf("  ratio plug-in / ffmpeg:   %.3f  (goal: at most 0.70)\n\n", plugin / ffmpeg);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const double minutes = quarn::bench::MinutesArg(argc, argv, 1, 10, 0.01, "export_bench [MINUTES > 0]");
  const auto dir =
      std::filesystem::temp_directory_path() / ("quarn-export-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  setenv("QUARN_REGISTRY_DIR", dir.c_str(), 1);

  std::printf(
      "export of %.1f minutes of the music-like signal, 44100 Hz stereo (best of %d interleaved rounds;\n"
      "ffmpeg reads the same PCM from a file)\n\n",
      minutes, kRounds);
  const quarn::signals::Pcm pcm = quarn::signals::MusicLike(44100, minutes * 60);
  const std::string raw = (dir / "source.raw").string();
  std::ofstream(raw, std::ios::binary)
      .write(reinterpret_cast<const char*>(pcm.samples.data()),
             static_cast<std::streamsize>(pcm.samples.size() * 2));

  host::HostObject hostObject("Quarn Bench", "Export");
  auto session = quarn::plugin_export::OpenPluginSession(hostObject);
  if (!session) return 1;
  Compare(*session, pcm, raw, dir, false, 128);
  Compare(*session, pcm, raw, dir, true, 64);
  session.reset();
  std::filesystem::remove_all(dir);
  return 0;
}
