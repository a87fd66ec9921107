#include "aacenc/stream_settings.h"

#include <algorithm>
#include <array>

#include "aacenc/channel_order.h"
#include "mp4/sampling_frequencies.h"

namespace aacenc {
namespace {

constexpr int32_t kFirstVbrMode = 3;
constexpr int32_t kVbrLevels = 8;
constexpr int32_t kMaxBandwidth = 20000;

// The encoder takes the standard's sampling frequencies from 8000 Hz up; its last, 7350 Hz,
// it does not.
constexpr int32_t kLowestEncoderRate = 8000;

// The standard's sampling frequencies.
bool IsSamplingFrequency(int32_t rate) {
  const auto& rates = mp4::kSamplingFrequencies;
  return rate > 0 && std::find(rates.begin(), rates.end(), static_cast<uint32_t>(rate)) != rates.end();
}

}  // namespace

std::optional<StreamSettings> SettingsFromArguments(const OpenArguments& args) {
  StreamSettings s;
  s.he = args.profile == kAacEncProfileHe;
  s.outputRate = args.sampleRate;
  if (!IsSamplingFrequency(s.outputRate) || s.outputRate < kLowestEncoderRate) return std::nullopt;
  // HE signals the output rate as the SBR rate and the core at half of it: both are standard.
  if (s.he && (s.outputRate % 2 != 0 || !IsSamplingFrequency(s.coreRate()))) return std::nullopt;

  if (ChannelOrderFor(args.channels).encoderMode == 0) return std::nullopt;
  s.channels = args.channels;

  if (args.vbrMode == 0) {
    if (args.bitRateKbps <= 0 || args.bitRateRemainder < 0 || args.bitRateRemainder > 999)
      return std::nullopt;
    const AacEncBitRates rates = AacEncConstantBitRates(s.outputRate, s.channels, args.profile);
    const int64_t bitRate = int64_t{args.bitRateKbps} * 1000 + args.bitRateRemainder;
    if (bitRate < rates.lowest || bitRate > rates.highest) return std::nullopt;
    s.bitRateBps = static_cast<int32_t>(bitRate);
  } else {
    if (args.vbrMode < kFirstVbrMode || args.vbrMode >= kFirstVbrMode + kVbrLevels) return std::nullopt;
    s.vbrLevel = args.vbrMode - kFirstVbrMode;
  }

  if (args.bandwidth < 0) return std::nullopt;
  // The encoder codes at most 20 kHz and nothing above the Nyquist frequency; with SBR it
  // sets the core's band itself, so HE takes no bandwidth.
  s.bandwidth = s.he ? 0 : std::min({args.bandwidth, kMaxBandwidth, s.outputRate / 2});
  s.pns = args.usePns != 0;
  s.afterburner = args.quality >= kAfterburnerQuality;
  return s;
}

}  // namespace aacenc
