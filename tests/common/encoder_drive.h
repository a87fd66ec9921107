// Driving the encoder library over a whole signal, the way the exporter does: two silent
// priming frames, then the signal frame by frame (the last frame padded with silence), then
// silent frames until the encoder's delay is spent. Shared by the benchmark and the tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/common/signals.h"
#include "aacenc/aacenc32.h"

namespace quarn::encoder_drive {

/// How to open the stream; the defaults are LC, constant 128 kbit/s, the afterburner on.
struct EncodeOptions {
  int32_t bitRate = 128;
  int32_t vbrMode = 0;
  int32_t profile = kAacEncProfileLc;
  int32_t bandwidth = 0;
  int32_t usePns = 0;
  int32_t quality = 9;
  int32_t bitRateRemainder = 0;  // bit/s beyond bitRate
};

struct Encoded {
  bool opened = false;
  int32_t frameSamples = 0;                       // per channel and call
  std::vector<std::vector<uint8_t>> accessUnits;  // one per call, empty when the call gave none
  uint64_t bytes() const {
    uint64_t n = 0;
    for (const auto& au : accessUnits) n += au.size();
    return n;
  }
};

inline AacEncStream* OpenStream(const EncodeOptions& o, int32_t sampleRate, int32_t channels) {
  return aacStreamOpen32(0, 0, sampleRate, o.bitRate, channels, 0, o.vbrMode, o.profile, 0, o.bandwidth,
                         o.usePns, o.quality, o.bitRateRemainder, 0, "", "", "", kAacEncContractVersion);
}

/// Encodes `pcm` at its own rate and returns every call's access unit, the priming calls'
/// excepted; `flushFrames` silent frames follow the signal.
inline Encoded EncodeSignal(const signals::Pcm& pcm, const EncodeOptions& o, int flushFrames = 2) {
  Encoded result;
  AacEncStream* stream = OpenStream(o, pcm.sampleRate, pcm.channels);
  if (stream == nullptr) return result;
  result.opened = true;
  result.frameSamples = o.profile == kAacEncProfileHe ? 2048 : 1024;
  const size_t frameValues = static_cast<size_t>(result.frameSamples) * static_cast<size_t>(pcm.channels);
  std::vector<int16_t> frame(frameValues, 0);
  std::vector<uint8_t> out(kAacEncMaxAccessUnitBytes);
  auto encode = [&](bool keep) {
    uint32_t bytes = 0;
    aacStreamEncodeFrame32(stream, frame.data(), out.data(), static_cast<int32_t>(frameValues), &bytes);
    if (keep) result.accessUnits.emplace_back(out.begin(), out.begin() + bytes);
  };
  encode(false);
  encode(false);
  for (size_t start = 0; start < pcm.samples.size(); start += frameValues) {
    const size_t n = std::min(frameValues, pcm.samples.size() - start);
    std::copy_n(pcm.samples.begin() + static_cast<std::ptrdiff_t>(start), n, frame.begin());
    std::fill(frame.begin() + static_cast<std::ptrdiff_t>(n), frame.end(), int16_t{0});
    encode(true);
  }
  std::fill(frame.begin(), frame.end(), int16_t{0});
  for (int i = 0; i < flushFrames; ++i) encode(true);
  aacStreamClose32(stream);
  aacStreamDestroy32(stream);
  return result;
}

/// Average bit rate in kbit/s of what the calls for `pcm`'s frames gave.
inline double KbitPerSecond(const Encoded& e, const signals::Pcm& pcm) {
  return static_cast<double>(e.bytes()) * 8.0 / (static_cast<double>(pcm.frames()) / pcm.sampleRate) / 1000.0;
}

/// What a variable-bit-rate level promises as the average stereo rate of program material
/// (the settings dialog's presets); low and high are 0 where no preset names the level, and
/// its rate then lies between its neighbours'.
struct VbrPromise {
  const char* name;
  double low, high;  // kbit/s
};
inline constexpr VbrPromise kLcPromises[8] = {
    {"Tape", 0, 0},       {"Radio", 0, 0},       {"Internet", 90, 100},    {"Streaming", 100, 120},
    {"Normal", 110, 150}, {"Extreme", 140, 190}, {"Audiophile", 160, 250}, {"Transcoding", 250, 300}};
inline constexpr VbrPromise kHePromises[8] = {{"Tape", 30, 40},      {"Radio", 40, 50},    {"Internet", 0, 0},
                                              {"Streaming", 50, 70}, {"Normal", 0, 0},     {"Extreme", 0, 0},
                                              {"Audiophile", 0, 0},  {"Transcoding", 0, 0}};

/// The output rates a level is measured at: the settings dialog gives LC "Tape" 24000 Hz and
/// "Radio" 32000 Hz; the rest run at the common source rates.
inline std::vector<int32_t> VbrRates(bool he, int level) {
  if (!he && level == 0) return {24000};
  if (!he && level == 1) return {32000};
  return {44100, 48000};
}

/// The program material a level is measured on: the music-like and the speech-like signal.
inline std::vector<signals::Pcm> ProgramSignals(int32_t rate, double seconds) {
  return {signals::MusicLike(rate, seconds), signals::SpeechLike(rate, seconds)};
}

/// The average stereo rate (kbit/s) of level `level` over `material(rate)`, a list of
/// signals, at each of the level's rates.
template <typename Material>
double VbrAverageRate(bool he, int level, int32_t quality, Material material) {
  EncodeOptions o;
  o.profile = he ? kAacEncProfileHe : kAacEncProfileLc;
  o.vbrMode = level + 3;
  o.quality = quality;
  double sum = 0;
  int count = 0;
  for (int32_t rate : VbrRates(he, level)) {
    for (const signals::Pcm& pcm : material(rate)) {
      sum += KbitPerSecond(EncodeSignal(pcm, o), pcm);
      ++count;
    }
  }
  return sum / count;
}

/// The average stereo rate (kbit/s) of level `level` over the program material at its rates.
inline double VbrProgramRate(bool he, int level, double seconds, int32_t quality = 9) {
  return VbrAverageRate(he, level, quality,
                        [seconds](int32_t rate) { return ProgramSignals(rate, seconds); });
}

}  // namespace quarn::encoder_drive
