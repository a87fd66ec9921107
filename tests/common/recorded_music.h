// Recorded music for the benchmarks and the encoder's music test: tracks of Debian's drascula-music package
// (a game's soundtrack, Ogg Vorbis at 44100 Hz stereo), decoded by ffmpeg; the package is installed when it
// is missing. The other tests stay on the signals made in code.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/signals.h"

namespace quarn::recorded {

/// What a command writes to its standard output, as 16-bit samples; empty when it fails.
inline std::vector<int16_t> ReadPipe(const std::string& command) {
  std::vector<int16_t> pcm;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return pcm;
  int16_t buffer[16384];
  size_t n;
  while ((n = std::fread(buffer, sizeof(int16_t), 16384, pipe)) > 0)
    pcm.insert(pcm.end(), buffer, buffer + n);
  if (::pclose(pipe) != 0) pcm.clear();
  return pcm;
}

/// Three tracks at `rate`, stereo, `seconds` from 20 s in, named; none when the package
/// cannot be had.
inline std::vector<std::pair<std::string, signals::Pcm>> RecordedMusic(double seconds, int32_t rate = 44100) {
  static const char* const kDir = "/usr/share/scummvm/drascula/audio";
  static const char* const kTracks[] = {"track2.ogg", "track5.ogg", "track15.ogg"};
  if (!std::filesystem::exists(kDir)) {
    std::printf("(installing drascula-music for the recorded music)\n");
    std::fflush(stdout);
    const std::string sudo = geteuid() == 0 ? "" : "sudo ";
    if (std::system((sudo +
                     "env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "
                     "drascula-music >/dev/null 2>&1")
                        .c_str()) != 0) {
      std::printf("(drascula-music could not be installed: no recorded music)\n");
      return {};
    }
  }
  std::vector<std::pair<std::string, signals::Pcm>> tracks;
  for (const char* track : kTracks) {
    signals::Pcm pcm{
        rate, 2,
        ReadPipe("ffmpeg -v error -nostdin -ss 20 -t " + std::to_string(seconds) + " -i '" +
                 std::string(kDir) + "/" + track + "' -f s16le -ar " + std::to_string(rate) + " -ac 2 -")};
    if (!pcm.samples.empty()) tracks.emplace_back(std::string("recorded ") + track, std::move(pcm));
  }
  return tracks;
}

}  // namespace quarn::recorded
