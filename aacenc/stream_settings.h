// What one encoder stream encodes, worked out from the arguments of aacStreamOpen32. Anything
// the encoder cannot honour is refused here, before an encoder is built.
#pragma once

#include <cstdint>
#include <optional>

#include "aacenc/aacenc32.h"

namespace aacenc {

/// The arguments of aacStreamOpen32 that say how to encode (the reserved ones are not read).
struct OpenArguments {
  int32_t sampleRate = 0;        // output rate, Hz
  int32_t bitRateKbps = 0;       // constant bit rate only
  int32_t bitRateRemainder = 0;  // bit/s beyond bitRateKbps, 0 to 999
  int32_t channels = 0;
  int32_t vbrMode = 0;    // 0 constant bit rate, 3 to 10 the quality levels
  int32_t profile = 0;    // kAacEncProfileHe; any other value LC
  int32_t bandwidth = 0;  // Hz, 0 lets the encoder choose
  int32_t usePns = 0;
  int32_t quality = 0;  // from kAfterburnerQuality up the encoder's afterburner
};

/// Quality arguments from this value up turn the encoder's afterburner (its analysis by
/// synthesis, the slower and better search) on.
constexpr int32_t kAfterburnerQuality = 9;
/// Core samples per channel in one access unit.
constexpr int32_t kCoreFrameSamples = kAacEncCoreFrameSamples;

struct StreamSettings {
  int32_t outputRate = 0;
  int32_t channels = 0;
  bool he = false;
  int32_t bitRateBps = 0;  // constant bit rate, 0 for variable
  int32_t vbrLevel = -1;   // 0 to 7, or -1 for constant bit rate
  int32_t bandwidth = 0;   // Hz of the core (LC only), 0 lets the encoder choose
  bool pns = false;
  bool afterburner = false;

  /// The rate the encoder runs at: the output rate for LC, half of it for HE.
  int32_t coreRate() const { return he ? outputRate / 2 : outputRate; }
  /// Samples per channel of one call's frame, at the output rate.
  int32_t frameSamples() const { return he ? 2 * kCoreFrameSamples : kCoreFrameSamples; }
};

/// The settings for these arguments, or nothing when the library cannot encode them: a rate
/// the encoder does not take (for HE: whose half it does not take), a channel count without
/// an AAC channel configuration (0, 7, more than 8), a vbrMode other than 0 or 3 to 10, a
/// constant bit rate outside the range the rate and channel count allow (or a remainder
/// outside 0 to 999), or a negative bandwidth.
std::optional<StreamSettings> SettingsFromArguments(const OpenArguments& args);

}  // namespace aacenc
