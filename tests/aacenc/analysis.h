// Measurements on decoded PCM for the encoder tests: tone frequency, energy by frequency
// band, the delay between a signal and its decoded copy, and the SNR once aligned.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

#include "tests/common/signals.h"

namespace quarn::aacenc_test {

inline double Sample(const signals::Pcm& p, size_t frame, int channel) {
  return p.samples[frame * static_cast<size_t>(p.channels) + static_cast<size_t>(channel)];
}

/// Frequency of a steady tone from its rising zero crossings in [start, start + count).
inline double ToneFrequency(const signals::Pcm& p, int channel, size_t start, size_t count) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t n = start + 1; n < start + count && n < p.frames(); ++n) {
    const double a = Sample(p, n - 1, channel), b = Sample(p, n, channel);
    if (a < 0 && b >= 0) {
      const double at = static_cast<double>(n - 1) + a / (a - b);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : (crossings - 1) * p.sampleRate / (last - first);
}

/// Power spectrum (|X|^2 per bin, bin k at k * rate / size) of one channel, Hann-windowed and
/// averaged over blocks of `size` samples (a power of two) from `start` on.
inline std::vector<double> PowerSpectrum(const signals::Pcm& p, int channel, size_t start,
                                         size_t size = 4096) {
  std::vector<double> power(size / 2 + 1, 0.0);
  std::vector<std::complex<double>> x(size);
  int blocks = 0;
  for (size_t at = start; at + size <= p.frames(); at += size) {
    for (size_t n = 0; n < size; ++n) {
      const double w =
          0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(size));
      x[n] = w * Sample(p, at + n, channel);
    }
    // Iterative radix-2 transform.
    for (size_t i = 1, j = 0; i < size; ++i) {
      size_t bit = size >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= size; len <<= 1) {
      const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
      for (size_t i = 0; i < size; i += len) {
        std::complex<double> w(1.0);
        for (size_t k = 0; k < len / 2; ++k, w *= step) {
          const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
          x[i + k] = u + v;
          x[i + k + len / 2] = u - v;
        }
      }
    }
    for (size_t k = 0; k < power.size(); ++k) power[k] += std::norm(x[k]);
    ++blocks;
  }
  for (auto& v : power) v /= blocks > 0 ? blocks : 1;
  return power;
}

/// Sum of a power spectrum over [fromHz, toHz).
inline double BandPower(const std::vector<double>& power, int32_t rate, double fromHz, double toHz) {
  const double binHz = rate / (2.0 * static_cast<double>(power.size() - 1));
  double sum = 0;
  for (size_t k = 0; k < power.size(); ++k) {
    const double f = static_cast<double>(k) * binHz;
    if (f >= fromHz && f < toHz) sum += power[k];
  }
  return sum;
}

/// The lag (in frames, 0 to maxLag) at which `decoded` best matches `ref`, over `window`
/// frames of channel 0 from `start` on.
inline size_t FindDelay(const signals::Pcm& ref, const signals::Pcm& decoded, size_t maxLag, size_t start,
                        size_t window) {
  size_t best = 0;
  double bestScore = -1e300;
  for (size_t lag = 0; lag <= maxLag; ++lag) {
    if (start + window + lag > decoded.frames() || start + window > ref.frames()) break;
    double s = 0;
    for (size_t n = start; n < start + window; ++n) s += Sample(ref, n, 0) * Sample(decoded, n + lag, 0);
    if (s > bestScore) {
      bestScore = s;
      best = lag;
    }
  }
  return best;
}

/// Signal-to-noise ratio in dB of `decoded`, delayed by `lag`, against `ref`, all channels.
inline double SnrDb(const signals::Pcm& ref, const signals::Pcm& decoded, size_t lag) {
  double signal = 0, noise = 0;
  for (size_t n = 0; n < ref.frames() && n + lag < decoded.frames(); ++n) {
    for (int c = 0; c < ref.channels; ++c) {
      const double x = Sample(ref, n, c), e = x - Sample(decoded, n + lag, c);
      signal += x * x;
      noise += e * e;
    }
  }
  return 10 * std::log10(signal / noise);
}

}  // namespace quarn::aacenc_test
