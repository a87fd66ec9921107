// Reference signals for encoder tests and benchmarks, made in code so that nothing is
// downloaded: a music-like mix, speech-like formant bursts, low-passed noise, tones and silence, as 16-bit
// interleaved PCM. The same arguments always give the same samples.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace quarn::signals {

struct Pcm {
  int32_t sampleRate = 0;
  int32_t channels = 0;
  std::vector<int16_t> samples;  // interleaved
  size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

/// A small deterministic noise source (xorshift), uniform in [-1, 1).
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed != 0 ? seed : 0x9E3779B9u) {}
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t state_;
};

namespace detail {

inline int16_t ToSample(double v) {
  return static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
}

/// One period of a tone with `harmonics` harmonics falling as 1/k.
inline std::vector<float> HarmonicTable(int harmonics) {
  constexpr int kSize = 2048;
  std::vector<float> table(kSize + 1);
  for (int i = 0; i <= kSize; ++i) {
    double sum = 0;
    for (int k = 1; k <= harmonics; ++k) sum += std::sin(2 * std::numbers::pi * k * i / kSize) / k;
    table[static_cast<size_t>(i)] = static_cast<float>(sum / 1.8);
  }
  return table;
}

/// A voice reading a harmonic table at `hz` with linear interpolation.
struct Oscillator {
  const std::vector<float>* table = nullptr;
  double phase = 0;  // in table entries
  double Step(double hz, int32_t rate) {
    const double size = static_cast<double>(table->size() - 1);
    size_t i = static_cast<size_t>(phase);
    double frac = phase - static_cast<double>(i);
    double v = (*table)[i] + frac * ((*table)[i + 1] - (*table)[i]);
    phase += hz * size / rate;
    while (phase >= size) phase -= size;
    return v;
  }
};

inline double MidiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

}  // namespace detail

/// A stereo mix at 120 beats per minute: chords of harmonic tones that change every bar and
/// pan slowly across the field, a bass line, and a percussion track of kick, snare and hi-hat
/// made from shaped noise with sharp attacks. Peaks stay below full scale.
inline Pcm MusicLike(int32_t rate, double seconds, uint32_t seed = 1) {
  Pcm pcm{rate, 2, {}};
  const size_t frames = static_cast<size_t>(seconds * rate);
  pcm.samples.resize(frames * 2);
  // Harmonic counts kept well under the Nyquist frequency of the lowest supported rates.
  const int harmonics = rate >= 32000 ? 12 : 6;
  const std::vector<float> pad = detail::HarmonicTable(harmonics);
  const std::vector<float> bassTable = detail::HarmonicTable(4);
  static constexpr int kChords[4][3] = {{60, 64, 67}, {57, 60, 64}, {65, 69, 72}, {67, 71, 74}};
  static constexpr int kBass[4] = {36, 33, 41, 43};
  detail::Oscillator voices[3];
  detail::Oscillator bass{&bassTable};
  for (auto& v : voices) v.table = &pad;
  Noise noise(seed);
  const double beat = 0.5;  // seconds
  const double bar = 4 * beat;
  double hatState = 0, snareLow = 0;
  for (size_t n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / rate;
    const int chord = static_cast<int>(t / bar) % 4;
    const double inBar = std::fmod(t, bar);
    const double chordEnv = std::min(1.0, inBar / 0.05) * std::exp(-inBar * 0.6);
    double left = 0, right = 0;
    for (int v = 0; v < 3; ++v) {
      const double pan = 0.5 + 0.4 * std::sin(2 * std::numbers::pi * (t / 7.0 + v / 3.0));
      const double s = 0.12 * chordEnv * voices[v].Step(detail::MidiHz(kChords[chord][v]), rate);
      left += s * std::cos(pan * std::numbers::pi / 2);
      right += s * std::sin(pan * std::numbers::pi / 2);
    }
    const double inBeat = std::fmod(t, beat);
    const int beatNo = static_cast<int>(t / beat) % 4;
    const double b = 0.18 * std::exp(-inBeat * 3) * bass.Step(detail::MidiHz(kBass[chord]), rate);
    left += b;
    right += b;
    // Kick on beats 1 and 3: a falling sine with a click.
    if (beatNo % 2 == 0) {
      const double f = 50 + 90 * std::exp(-inBeat * 30);
      const double k = 0.35 * std::exp(-inBeat * 12) * std::sin(2 * std::numbers::pi * f * inBeat);
      left += k;
      right += k;
    } else {
      // Snare on beats 2 and 4: a noise burst, low-passed a little, slightly left.
      snareLow += 0.5 * (noise.Next() - snareLow);
      const double s = 0.25 * std::exp(-inBeat * 25) * snareLow;
      left += 1.1 * s;
      right += 0.9 * s;
    }
    // Hi-hat on every eighth: high-passed noise with a fast decay, panned right.
    const double inEighth = std::fmod(t, beat / 2);
    const double white = noise.Next();
    const double hat = white - hatState;
    hatState = white;
    const double h = 0.08 * std::exp(-inEighth * 60) * hat;
    left += 0.6 * h;
    right += 1.2 * h;
    pcm.samples[2 * n] = detail::ToSample(left);
    pcm.samples[2 * n + 1] = detail::ToSample(right);
  }
  return pcm;
}

/// Speech-like bursts: a voiced source (a pulse train at a gliding pitch) through three
/// formant resonators that move from syllable to syllable, syllables of about 200 ms with short
/// pauses, and a hiss burst at the start of every other syllable. The same in every channel.
inline Pcm SpeechLike(int32_t rate, double seconds, int32_t channels = 2) {
  Pcm pcm{rate, channels, {}};
  const size_t frames = static_cast<size_t>(seconds * rate);
  pcm.samples.resize(frames * static_cast<size_t>(channels));
  static constexpr double kVowels[5][3] = {
      {730, 1090, 2440}, {270, 2290, 3010}, {530, 1840, 2480}, {570, 840, 2410}, {300, 870, 2240}};
  struct Resonator {
    double y1 = 0, y2 = 0;
    double Step(double x, double hz, double bandwidth, int32_t rate) {
      const double r = std::exp(-std::numbers::pi * bandwidth / rate);
      const double c = 2 * r * std::cos(2 * std::numbers::pi * hz / rate);
      const double y = (1 - r) * x + c * y1 - r * r * y2;
      y2 = y1;
      y1 = y;
      return y;
    }
  } formants[3];
  Noise noise(7);
  const double syllable = 0.26;  // seconds, of which the last 0.06 are a pause
  double pulsePhase = 0, glottal = 0;
  const double glottalPole = 1 - std::exp(-2 * std::numbers::pi * 300.0 / rate);
  for (size_t n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / rate;
    const int index = static_cast<int>(t / syllable);
    const double in = std::fmod(t, syllable);
    const double* vowel = kVowels[index % 5];
    const double pitch = 110 + 25 * std::sin(2 * std::numbers::pi * t * 0.7) + 15 * (index % 3);
    pulsePhase += pitch / rate;
    double pulse = 0;
    if (pulsePhase >= 1) {
      pulsePhase -= 1;
      pulse = 1;
    }
    // The glottal source falls off at about 6 dB per octave above a few hundred hertz.
    glottal += glottalPole * (pulse * 20 - glottal);
    const double source = glottal;
    const double voiced = in < 0.2 ? std::sin(std::numbers::pi * in / 0.2) : 0.0;
    double v = 0;
    for (int f = 0; f < 3; ++f) v += formants[f].Step(source * voiced, vowel[f], 60 + 40 * f, rate) / (f + 1);
    double s = 1.2 * v;
    if (index % 2 == 0 && in < 0.05) s += 0.05 * noise.Next() * (1 - in / 0.05);
    const int16_t sample = detail::ToSample(s);
    for (int32_t c = 0; c < channels; ++c)
      pcm.samples[n * static_cast<size_t>(channels) + static_cast<size_t>(c)] = sample;
  }
  return pcm;
}

/// A sine at `hz` and `amplitude` (of full scale), the same in every channel.
inline Pcm Tone(int32_t rate, double seconds, double hz, int32_t channels = 2, double amplitude = 0.5) {
  Pcm pcm{rate, channels, {}};
  const size_t frames = static_cast<size_t>(seconds * rate);
  pcm.samples.resize(frames * static_cast<size_t>(channels));
  for (size_t n = 0; n < frames; ++n) {
    const int16_t s =
        detail::ToSample(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / rate));
    for (int32_t c = 0; c < channels; ++c)
      pcm.samples[n * static_cast<size_t>(channels) + static_cast<size_t>(c)] = s;
  }
  return pcm;
}

/// White noise at `amplitude` (of full scale), independent in every channel.
inline Pcm WhiteNoise(int32_t rate, double seconds, int32_t channels = 2, double amplitude = 0.3,
                      uint32_t seed = 3) {
  Pcm pcm{rate, channels, {}};
  Noise noise(seed);
  pcm.samples.resize(static_cast<size_t>(seconds * rate) * static_cast<size_t>(channels));
  for (auto& s : pcm.samples) s = detail::ToSample(amplitude * noise.Next());
  return pcm;
}

/// White noise through a low-pass filter at `cutoffHz` (a windowed-sinc filter whose stop band
/// lies 1 kHz above it), independent in every channel: energy evenly up to the cutoff and
/// next to none above it.
inline Pcm LowpassNoise(int32_t rate, double seconds, double cutoffHz, int32_t channels = 2,
                        double amplitude = 0.3, uint32_t seed = 5) {
  constexpr int kTaps = 255;
  std::vector<double> taps(kTaps);
  const double fc = cutoffHz / rate;
  for (int k = 0; k < kTaps; ++k) {
    const double m = k - (kTaps - 1) / 2.0;
    const double sinc = m == 0 ? 2 * fc : std::sin(2 * std::numbers::pi * fc * m) / (std::numbers::pi * m);
    const double x = 2 * std::numbers::pi * k / (kTaps - 1);
    taps[static_cast<size_t>(k)] = sinc * (0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2 * x));  // Blackman
  }
  Pcm pcm{rate, channels, {}};
  const size_t frames = static_cast<size_t>(seconds * rate);
  pcm.samples.resize(frames * static_cast<size_t>(channels));
  Noise noise(seed);
  std::vector<double> white(frames + kTaps);
  for (int32_t c = 0; c < channels; ++c) {
    for (double& v : white) v = amplitude * noise.Next();
    for (size_t n = 0; n < frames; ++n) {
      double y = 0;
      for (size_t k = 0; k < kTaps; ++k) y += taps[k] * white[n + k];
      // The filter keeps about 2 * cutoff / rate of white noise's power; brought back up.
      pcm.samples[n * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          detail::ToSample(y / std::sqrt(2 * fc));
    }
  }
  return pcm;
}

inline Pcm Silence(int32_t rate, double seconds, int32_t channels = 2) {
  Pcm pcm{rate, channels, {}};
  pcm.samples.assign(static_cast<size_t>(seconds * rate) * static_cast<size_t>(channels), 0);
  return pcm;
}

}  // namespace quarn::signals
