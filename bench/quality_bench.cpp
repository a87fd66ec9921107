// Benchmark of what the export sounds like: for LC 128, HE 64 and HE 32 kbit/s stereo, the
// log-spectral distance in third-octave bands and the 11-16 kHz energy of the export decoded
// by the plug-in's reader against the source, next to ffmpeg's native encoder (`-c:a aac`,
// LC at every rate, decoded by ffmpeg) at the same rates. On the reference signals and on
// recorded music from Debian's drascula-music package (a game's soundtrack, Ogg Vorbis at
// 44100 Hz), which the benchmark installs when it is missing. Then each quality level that
// uses the encoder's variable bit rate against a constant rate at the average it reached, on
// the same recorded music: the variable level must code no worse.
//
// quality_bench [seconds] [vbr]   (default 30 per signal; "vbr": only the variable levels)
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "tests/common/plugin_export.h"
#include "bench/programs.h"
#include "tests/common/recorded_music.h"
#include "tests/common/signals.h"
#include "mp4/mp4.h"
#include "host/session/host_object.h"
#include "host/session/session.h"

namespace {

using quarn::signals::Pcm;
constexpr int32_t kRate = 44100;
constexpr size_t kBlock = 4096;

/// Power spectra of Hann-windowed blocks of one channel, block after block.
std::vector<std::vector<double>> BlockSpectra(const std::vector<int16_t>& pcm, size_t frames, int channel) {
  std::vector<std::vector<double>> spectra;
  std::vector<std::complex<double>> x(kBlock);
  for (size_t at = 0; at + kBlock <= frames; at += kBlock) {
    for (size_t n = 0; n < kBlock; ++n) {
      const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) / kBlock);
      x[n] = w * pcm[(at + n) * 2 + static_cast<size_t>(channel)];
    }
    for (size_t i = 1, j = 0; i < kBlock; ++i) {
      size_t bit = kBlock >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= kBlock; len <<= 1) {
      const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
      for (size_t i = 0; i < kBlock; i += len) {
        std::complex<double> w(1.0);
        for (size_t k = 0; k < len / 2; ++k, w *= step) {
          const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
          x[i + k] = u + v;
          x[i + k + len / 2] = u - v;
        }
      }
    }
    std::vector<double> power(kBlock / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k) power[k] = std::norm(x[k]);
    spectra.push_back(std::move(power));
  }
  return spectra;
}

double Band(const std::vector<double>& power, double lowHz, double highHz, int32_t rate) {
  const double binHz = static_cast<double>(rate) / kBlock;
  double sum = 0;
  for (size_t k = static_cast<size_t>(std::ceil(lowHz / binHz)); k < power.size() && k * binHz < highHz; ++k)
    sum += power[k];
  return sum;
}

struct Scores {
  double lsd = 0;       // dB, mean over blocks and both channels
  double highBand = 0;  // dB, decoded 11-16 kHz energy against the source's
};

/// Both stereo at `rate`, the decoded one already aligned, the length of the shorter.
Scores Score(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded, int32_t rate = kRate) {
  const size_t frames = std::min(source.size(), decoded.size()) / 2;
  // The third-octave bands from 50 Hz to 16 kHz: centres 1000 * 2^(k/3), k = -13 to 12; at
  // lower rates those below 90% of the Nyquist frequency.
  std::vector<std::pair<double, double>> bands;
  for (int k = -13; k <= 12; ++k) {
    const double centre = 1000 * std::pow(2.0, k / 3.0);
    const double high = centre * std::pow(2.0, 1.0 / 6);
    if (high <= 0.45 * rate) bands.emplace_back(centre * std::pow(2.0, -1.0 / 6), high);
  }
  // Bands far below full scale count at a floor, so that empty ones do not dominate.
  const double floor = std::pow(10.0, -9.0) * 32768.0 * 32768.0 * kBlock;
  Scores s;
  double lsdSum = 0, highSource = 0, highDecoded = 0;
  int blocks = 0;
  for (int channel = 0; channel < 2; ++channel) {
    const auto a = BlockSpectra(source, frames, channel), b = BlockSpectra(decoded, frames, channel);
    for (size_t i = 0; i < a.size(); ++i) {
      if (Band(a[i], 20, 20000, rate) < 1e3 * floor) continue;  // a silent block
      double sum = 0;
      for (const auto& [low, high] : bands) {
        const double d =
            10 * std::log10((Band(b[i], low, high, rate) + floor) / (Band(a[i], low, high, rate) + floor));
        sum += d * d;
      }
      lsdSum += std::sqrt(sum / static_cast<double>(bands.size()));
      ++blocks;
      highSource += Band(a[i], 11000, 16000, rate);
      highDecoded += Band(b[i], 11000, 16000, rate);
    }
  }
  s.lsd = blocks ? lsdSum / blocks : 0;
  s.highBand = 10 * std::log10((highDecoded + 1) / (highSource + 1));
  return s;
}

/// `decoded` shifted by the lag (within 4096 frames) at which it matches the source best.
std::vector<int16_t> Aligned(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded,
                             int* lag, int32_t rate = kRate) {
  const long frames = static_cast<long>(std::min(source.size(), decoded.size()) / 2);
  const long from = frames / 4, to = std::min(frames - 4096, from + 5 * static_cast<long>(rate));
  long best = 0;
  double bestScore = -1e300;
  for (long l = -4096; l <= 4096; ++l) {
    double s = 0;
    for (long n = from; n < to; n += 3) s += static_cast<double>(source[2 * n]) * decoded[2 * (n + l)];
    if (s > bestScore) bestScore = s, best = l;
  }
  *lag = static_cast<int>(best);
  std::vector<int16_t> out(source.size(), 0);
  for (long n = 0; n < static_cast<long>(source.size() / 2); ++n) {
    const long m = n + best;
    if (m < 0 || 2 * m + 1 >= static_cast<long>(decoded.size())) continue;
    out[2 * n] = decoded[2 * m];
    out[2 * n + 1] = decoded[2 * m + 1];
  }
  return out;
}

/// The file's rate in kbit/s over the source's time.
double AudioKbps(const std::string& path, const Pcm& pcm) {
  std::error_code error;
  const auto bytes = std::filesystem::file_size(path, error);
  return error ? 0
               : static_cast<double>(bytes) * 8 / (static_cast<double>(pcm.frames()) / pcm.sampleRate) / 1000;
}

/// LSD of `pcm` exported with `x` and read back; negative when a step fails.
double ExportedLsd(host::Session& session, const Pcm& pcm, const quarn::plugin_export::ExportSettings& x,
                   const std::string& path) {
  if (!quarn::plugin_export::ExportThroughPlugin(session, pcm.samples, static_cast<uint32_t>(pcm.sampleRate),
                                                 2, x, path))
    return -1;
  const quarn::plugin_export::ReadBack back = quarn::plugin_export::ReadThroughPlugin(session, path);
  if (back.pcm.empty() || back.format.channels != 2) return -1;
  int lag = 0;
  return Score(pcm.samples, Aligned(pcm.samples, back.pcm, &lag, pcm.sampleRate), pcm.sampleRate).lsd;
}

/// Each quality level that uses the encoder's variable mode against a constant rate at its
/// average on the same recorded track: a variable level must code no worse.
void VariableAgainstConstant(host::Session& session, double seconds, const std::filesystem::path& dir) {
  struct Level {
    const char* name;
    int32_t profile, level, rate;  // the output rate the settings dialog gives the level
  };
  const Level levels[] = {
      {"LC 0 Tape", quarn::kProfileLc, 0, 24000},      {"LC 1 Radio", quarn::kProfileLc, 1, 32000},
      {"LC 2 Internet", quarn::kProfileLc, 2, 44100},  {"LC 3 Streaming", quarn::kProfileLc, 3, 44100},
      {"LC 4 Normal", quarn::kProfileLc, 4, 44100},    {"LC 5 Extreme", quarn::kProfileLc, 5, 44100},
      {"HE 3 Streaming", quarn::kProfileHe, 3, 44100}, {"HE 5 Extreme", quarn::kProfileHe, 5, 44100},
  };
  std::printf(
      "\nVariable bit rate against a constant rate at its average (the audio tracks' rates, within\n"
      "the kbit/s steps of the constant rate), both with the encoder's own band, on recorded music,\n"
      "%.0f s per track; LSD over the bands below 90%% of the Nyquist frequency.\n",
      seconds);
  std::printf("%-15s %-24s %8s %8s %8s %8s %8s\n", "level", "track", "VBR kbps", "CBR kbps", "VBR LSD",
              "CBR LSD", "ratio");
  const std::string vbrPath = (dir / "vbr.mp4").string(), cbrPath = (dir / "cbr.mp4").string();
  for (const Level& l : levels) {
    double sumVbr = 0, sumCbr = 0;
    int count = 0;
    for (const auto& [name, pcm] : quarn::recorded::RecordedMusic(seconds, l.rate)) {
      quarn::plugin_export::ExportSettings vbr;
      vbr.profile = l.profile;
      vbr.vbrMode = l.level + 3;
      vbr.bandwidth = 0;  // as the settings dialog leaves it for a quality level
      const double vbrLsd = ExportedLsd(session, pcm, vbr, vbrPath);
      const double vbrKbps = AudioKbps(vbrPath, pcm);
      quarn::plugin_export::ExportSettings cbr;
      cbr.profile = l.profile;
      cbr.kbps = static_cast<int32_t>(std::lround(vbrKbps));
      cbr.bandwidth = 0;
      double cbrLsd = ExportedLsd(session, pcm, cbr, cbrPath);
      // The constant rate spends a little more than asked over a short track (its reservoir,
      // the flush): one correction brings its average to the variable level's.
      if (const double spent = AudioKbps(cbrPath, pcm); cbrLsd >= 0 && spent > 0) {
        cbr.kbps = static_cast<int32_t>(std::lround(cbr.kbps * vbrKbps / spent));
        cbrLsd = ExportedLsd(session, pcm, cbr, cbrPath);
      }
      if (vbrLsd < 0 || cbrLsd < 0) {
        std::printf("%-15s %-24s a run failed\n", l.name, name.c_str());
        continue;
      }
      std::printf("%-15s %-24s %8.1f %8.1f %8.2f %8.2f %8.3f\n", l.name, name.c_str(), vbrKbps,
                  AudioKbps(cbrPath, pcm), vbrLsd, cbrLsd, vbrLsd / cbrLsd);
      std::fflush(stdout);
      sumVbr += vbrLsd;
      sumCbr += cbrLsd;
      ++count;
    }
    // Within 1% is even: the constant rate's kbit/s steps move its average by about as much.
    const double ratio = sumVbr / sumCbr;
    if (count > 0)
      std::printf("%-15s %-24s %8s %8s %8.2f %8.2f %8.3f  %s\n", l.name, "mean", "", "", sumVbr / count,
                  sumCbr / count, ratio,
                  ratio <= 1      ? "VBR better"
                  : ratio <= 1.01 ? "even (within 1%)"
                                  : "VBR WORSE");
  }
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 30;
  const bool onlyVariable = argc > 2 && std::string(argv[2]) == "vbr";
  if ((argc > 1 && (seconds = std::atof(argv[1])) < 5) || (argc > 2 && !onlyVariable)) {
    std::fprintf(stderr, "usage: quality_bench [SECONDS >= 5] [vbr]\n");
    return 2;
  }
  const auto dir =
      std::filesystem::temp_directory_path() / ("quarn-quality-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  setenv("QUARN_REGISTRY_DIR", dir.c_str(), 1);
  host::HostObject hostObject("Quarn Bench", "Quality");
  auto session = quarn::plugin_export::OpenPluginSession(hostObject);
  if (!session) return 1;

  std::vector<std::pair<std::string, Pcm>> signals = {
      {"music-like", quarn::signals::MusicLike(kRate, seconds)},
      {"speech-like", quarn::signals::SpeechLike(kRate, seconds)},
      {"noise to 16 kHz", quarn::signals::LowpassNoise(kRate, seconds, 16000)},
  };
  for (auto& track : quarn::recorded::RecordedMusic(seconds)) signals.push_back(std::move(track));

  struct Config {
    const char* name;
    int32_t profile, kbps;
  };
  const Config configs[] = {
      {"LC 128", quarn::kProfileLc, 128}, {"HE 64", quarn::kProfileHe, 64}, {"HE 32", quarn::kProfileHe, 32}};
  std::printf(
      "44100 Hz stereo, %.0f s per signal. LSD: log-spectral distance in third-octave bands from 50 Hz\n"
      "to 16 kHz (dB, lower is closer); HF: decoded 11-16 kHz energy against the source's (dB).\n"
      "ffmpeg: its native encoder (LC) at the same rate. Lags: where the decoded signal matched best.\n\n",
      seconds);
  std::printf("%-7s %-24s %8s %8s %8s %8s %6s %6s\n", "rate", "signal", "LSD", "ffmpeg", "HF", "ffmpeg",
              "lag", "ffmpeg");
  const std::string raw = (dir / "source.raw").string(), theirs = (dir / "ffmpeg.m4a").string();
  const std::string ours = (dir / "plugin.mp4").string();
  for (const Config& c : configs) {
    if (onlyVariable) break;
    for (const auto& [name, pcm] : signals) {
      std::ofstream(raw, std::ios::binary)
          .write(reinterpret_cast<const char*>(pcm.samples.data()),
                 static_cast<std::streamsize>(pcm.samples.size() * 2));
      quarn::plugin_export::ExportSettings x;
      x.profile = c.profile;
      x.kbps = c.kbps;
      quarn::plugin_export::ReadBack mine;
      if (quarn::plugin_export::ExportThroughPlugin(*session, pcm.samples, kRate, 2, x, ours))
        mine = quarn::plugin_export::ReadThroughPlugin(*session, ours);
      std::vector<int16_t> peer;
      if (quarn::bench::RunFfmpegAac(raw, kRate, 2, c.kbps, theirs).wall >= 0)
        peer = quarn::recorded::ReadPipe("ffmpeg -v error -nostdin -i '" + theirs + "' -f s16le -ac 2 -");
      if (mine.pcm.empty() || mine.format.channels != 2 || peer.empty()) {
        std::printf("%-7s %-24s a run failed\n", c.name, name.c_str());
        continue;
      }
      int lagMine = 0, lagPeer = 0;
      const Scores a = Score(pcm.samples, Aligned(pcm.samples, mine.pcm, &lagMine));
      const Scores b = Score(pcm.samples, Aligned(pcm.samples, peer, &lagPeer));
      std::printf("%-7s %-24s %8.2f %8.2f %+8.2f %+8.2f %6d %6d\n", c.name, name.c_str(), a.lsd, b.lsd,
                  a.highBand, b.highBand, lagMine, lagPeer);
      std::fflush(stdout);
    }
  }
  VariableAgainstConstant(*session, seconds, dir);
  session.reset();
  std::filesystem::remove_all(dir);
  return 0;
}
