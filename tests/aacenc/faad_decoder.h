// Decodes what the encoder library made with FAAD2, from the AudioSpecificConfig that the
// exporter writes for the stream (2 bytes for LC, 5 with the SBR sync extension for HE).
#pragma once

#include <neaacdec.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/signals.h"

namespace quarn::aacenc_test {

/// The AudioSpecificConfig the exporter writes: AAC LC at `rate` (LC) or at the core rate
/// `rate` / 2 with the SBR extension signalling `rate` (HE).
inline std::vector<uint8_t> AudioSpecificConfig(int32_t rate, int32_t channelConfiguration, bool he) {
  auto index = [](int32_t r) -> uint32_t {
    static constexpr int32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                         22050, 16000, 12000, 11025, 8000,  7350};
    for (uint32_t i = 0; i < 13; ++i)
      if (kRates[i] == r) return i;
    return 15;
  };
  const int32_t core = he ? rate / 2 : rate;
  const uint32_t base = (2u << 11) | (index(core) << 7) | (static_cast<uint32_t>(channelConfiguration) << 3);
  std::vector<uint8_t> asc = {static_cast<uint8_t>(base >> 8), static_cast<uint8_t>(base)};
  if (he) {
    // syncExtensionType 0x2B7, extensionAudioObjectType 5, sbrPresentFlag 1, SBR rate index.
    const uint32_t ext = (0x2B7u << 13) | (5u << 8) | (1u << 7) | (index(2 * core) << 3);
    asc.push_back(static_cast<uint8_t>(ext >> 16));
    asc.push_back(static_cast<uint8_t>(ext >> 8));
    asc.push_back(static_cast<uint8_t>(ext));
  }
  return asc;
}

struct Decoded {
  std::string error;        // empty when every access unit decoded
  uint32_t sampleRate = 0;  // as the decoder reports it
  uint8_t channels = 0;     // of the decoded frames; FAAD2 makes mono two equal channels
  signals::Pcm pcm;         // every decoded sample, the decoder's own delay included
};

/// Decodes the non-empty access units in order.
inline Decoded Decode(const std::vector<std::vector<uint8_t>>& accessUnits, std::vector<uint8_t> asc) {
  Decoded d;
  NeAACDecHandle h = NeAACDecOpen();
  // Low-rate LC would otherwise come out at twice the rate, in case it carried SBR unsignalled.
  NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(h);
  config->dontUpSampleImplicitSBR = 1;
  NeAACDecSetConfiguration(h, config);
  unsigned long rate = 0;
  unsigned char channels = 0;
  if (NeAACDecInit2(h, asc.data(), static_cast<unsigned long>(asc.size()), &rate, &channels) < 0) {
    NeAACDecClose(h);
    d.error = "config refused";
    return d;
  }
  d.sampleRate = static_cast<uint32_t>(rate);
  d.pcm.sampleRate = static_cast<int32_t>(rate);
  for (const auto& au : accessUnits) {
    if (au.empty()) continue;
    NeAACDecFrameInfo info{};
    auto* samples = static_cast<int16_t*>(NeAACDecDecode(h, &info, const_cast<unsigned char*>(au.data()),
                                                         static_cast<unsigned long>(au.size())));
    if (info.error != 0) {
      d.error = NeAACDecGetErrorMessage(info.error);
      break;
    }
    // The first frame's count is the stream's (the one from the config undercounts 7.1).
    if (d.channels == 0) d.channels = info.channels;
    if (info.channels != d.channels) {
      d.error = "channel count changed to " + std::to_string(info.channels);
      break;
    }
    d.pcm.channels = d.channels;
    d.sampleRate = static_cast<uint32_t>(info.samplerate);
    d.pcm.sampleRate = static_cast<int32_t>(info.samplerate);
    if (samples != nullptr) d.pcm.samples.insert(d.pcm.samples.end(), samples, samples + info.samples);
  }
  NeAACDecClose(h);
  return d;
}

}  // namespace quarn::aacenc_test
