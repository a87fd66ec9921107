#include "settings/derive_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "settings/bitrate_limits.h"
#include "settings/dialog_numbers.h"
#include "settings/settings_choices.h"

namespace quarn {
namespace {

// The dialog's KB.
constexpr double kBytesPerKilobyte = 1024;
// HE is offered for 8 to 48 kbit/s per channel, and up to the fourth quality entry.
constexpr int32_t kHeMinBitRate = 8;
constexpr int32_t kHeMaxBitRate = 48;
constexpr int kHeMaxQualityEntry = 3;
// HE output rates: 32000 to 48000 Hz, and 44100 Hz for more than two channels.
constexpr int32_t kHeMinSampleRate = 32000;
constexpr int32_t kHeMaxSampleRate = 48000;
constexpr int32_t kHeSurroundSampleRate = 44100;
// Low quality entries cap the LC output rate: vbrMode 1 to 4 at 32000 Hz, vbrMode 3 at 24000.
constexpr int32_t kLowVbrSampleRate = 32000;
constexpr int32_t kLowestVbrSampleRate = 24000;
constexpr int32_t kLowestVbrMode = 3;
constexpr int32_t kLowVbrMaxMode = 4;
constexpr double kPnsBandwidthFactor = 1.15;

bool InBitRateBounds(int32_t rate) { return rate >= kMinBitRate && rate <= kMaxBitRate; }

int32_t SaturatedInt(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// HE where the profile can work: a mono output, or a constant rate, of 8 to 48 kbit/s per
// channel; or a low variable-rate quality entry.
bool HeEligible(const SettingsChoices& c, const EncoderSettings& s, uint32_t channels) {
  auto heRate = [](int64_t rate) { return rate >= kHeMinBitRate && rate <= kHeMaxBitRate; };
  return ((s.downmix == 1 || channels == 1) && heRate(s.bitRate)) ||
         (channels > 0 && heRate(int64_t{s.bitRate} / channels) && c.mode == SettingsMode::Constant) ||
         (c.qualityEntry <= kHeMaxQualityEntry && c.mode == SettingsMode::Variable);
}

// The output sample rate from the source's, and for constant-rate LC the limits row of the
// bit rate.
void DeriveSampleRate(EncoderSettings& s, const SourceFacts& source) {
  const bool he = s.aacProfile == kProfileHe;
  s.sampleRate =
      static_cast<int32_t>(std::min<uint32_t>(source.sampleRate, std::numeric_limits<int32_t>::max()));
  if (s.vbrMode >= 1 && s.vbrMode <= kLowVbrMaxMode && s.sampleRate > kLowVbrSampleRate && !he)
    s.sampleRate = kLowVbrSampleRate;
  if (s.vbrMode == kLowestVbrMode && s.sampleRate > kLowestVbrSampleRate && !he)
    s.sampleRate = kLowestVbrSampleRate;
  if (s.vbrMode == 0 && !he) {
    const uint32_t outputChannels = s.downmix == 1 ? 1 : source.channels;
    if (std::optional<BitRateLimit> limit = LookUpBitRateLimit(outputChannels, s.bitRate)) {
      s.maxSampleRate = limit->maxSampleRate;
      s.bandwidth = limit->bandwidth;
    }
    // 0 when no row applies: the encoder then keeps the source's rate.
    if (s.sampleRate > s.maxSampleRate) s.sampleRate = s.maxSampleRate;
  }
  if (he) {
    s.sampleRate = std::clamp(s.sampleRate, kHeMinSampleRate, kHeMaxSampleRate);
    if (source.channels > 2) s.sampleRate = kHeSurroundSampleRate;
  }
}

}  // namespace

uint64_t SizeShareBytes(int32_t kilobytes, double seconds, double totalSeconds) {
  if (!(totalSeconds > 0) || kilobytes <= 0 || !(seconds > 0)) return 0;
  return static_cast<uint64_t>(static_cast<double>(kilobytes) * kBytesPerKilobyte * (seconds / totalSeconds));
}

bool IsBitRateChoice(int32_t bitRate) {
  return std::find(kBitRateChoices.begin(), kBitRateChoices.end(), bitRate) != kBitRateChoices.end();
}

EncoderSettings DeriveSettings(const SettingsChoices& c, const SourceFacts& source) {
  EncoderSettings s{};
  s.bitRate = InBitRateBounds(c.bitRate) ? c.bitRate : kFallbackBitRate;
  s.reserved1 = 1;
  s.downmix = c.downmix && source.channels > 1 ? 1 : 0;
  // 2 with no quality entry.
  s.vbrMode =
      c.mode == SettingsMode::Variable ? SaturatedInt(int64_t{c.qualityEntry} + kVbrModeOfFirstQuality) : 0;
  s.codecQuality = c.encoderQualityEntry;
  s.hintForStreaming = c.hint ? 1 : 0;
  if (c.mode == SettingsMode::FitToSize) {
    // Without a duration no size gives a rate: the bit rate stays as the list gave it.
    if (source.totalSeconds > 0) s.bitRate = BitRateForSize(c.sizeKilobytes, source.totalSeconds);
    s.fitToSize = 1;
  }
  s.aacProfile = c.highEfficiency && HeEligible(c, s, source.channels) ? kProfileHe : kProfileLc;
  s.exportAac = c.exportAac ? 1 : 0;
  DeriveSampleRate(s, source);
  // HE takes the place of PNS.
  if (c.pns && s.aacProfile != kProfileHe) {
    s.usePns = 1;
    s.bandwidth = TruncToInt(s.bandwidth * kPnsBandwidthFactor + 0.5);
  }
  s.muxIntoVideo = c.mux ? 1 : 0;
  return s;
}

SettingsChoices ChoicesFromSettings(const EncoderSettings& r, double totalSeconds) {
  SettingsChoices c;
  c.mode = r.fitToSize != 0 ? SettingsMode::FitToSize
           : r.vbrMode == 0 ? SettingsMode::Constant
                            : SettingsMode::Variable;
  c.bitRate = IsBitRateChoice(r.bitRate) ? r.bitRate : -1;
  if (r.vbrMode == 0) {
    c.qualityEntry = kInitialQualityEntry;
  } else {
    const int64_t entry = int64_t{r.vbrMode} - kVbrModeOfFirstQuality;
    c.qualityEntry = entry >= 0 && entry < kQualityEntries ? static_cast<int>(entry) : -1;
  }
  c.encoderQualityEntry =
      r.codecQuality >= 0 && r.codecQuality < kEncoderQualityEntries ? r.codecQuality : -1;
  c.highEfficiency = r.aacProfile == kProfileHe;
  if (totalSeconds > 0) {
    // The size of the record's rate; fit-to-size keeps even a rate outside the list's bounds.
    const int32_t rate = r.fitToSize != 0 || InBitRateBounds(r.bitRate) ? r.bitRate : kFallbackBitRate;
    c.sizeKilobytes = SizeForBitRate(rate, totalSeconds);
  }
  c.pns = r.usePns == 1;
  c.hint = r.hintForStreaming == 1;
  c.mux = r.muxIntoVideo == 1;
  c.exportAac = r.exportAac == 1;
  c.downmix = r.downmix == 1;
  return c;
}

void ApplyPreset(const Preset& row, SettingsChoices& c) {
  switch (row.mode) {
    case Preset::Mode::None: return;
    case Preset::Mode::Variable:
      c.mode = SettingsMode::Variable;
      c.qualityEntry = row.qualityEntry;
      break;
    case Preset::Mode::Constant:
      c.mode = SettingsMode::Constant;
      c.bitRate = kBitRateChoices[static_cast<size_t>(row.bitRateEntry)];
      break;
  }
  c.highEfficiency = row.profileEntry == kHeProfileEntry;
  c.encoderQualityEntry = kPresetEncoderQualityEntry;
  c.pns = false;
}

SizeCheck CheckSize(int32_t kilobytes, double totalSeconds) {
  SizeCheck check;
  const int32_t rate = TruncToInt(std::ceil(kilobytes / totalSeconds));
  check.low = TruncToInt(totalSeconds * kMinKilobytesPerSecond);
  check.high = TruncToInt(totalSeconds * kMaxKilobytesPerSecond);
  check.inBounds = rate >= kMinKilobytesPerSecond && rate <= kMaxKilobytesPerSecond;
  check.kilobytes = check.inBounds ? kilobytes : rate < kMinKilobytesPerSecond ? check.low : check.high;
  return check;
}

}  // namespace quarn
