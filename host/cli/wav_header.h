// The header of a 16-bit PCM WAV file as quarn-host writes it: plain for one or two channels,
// extensible with the channel mask for more.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

/// The bytes before the samples. `dataBytes` fills the size fields; a stream whose length is
/// not known yet takes kUnknownWavBytes, the size of the longest file.
std::vector<uint8_t> WavHeader(uint32_t sampleRate, uint32_t channels, uint32_t channelMask,
                               uint64_t dataBytes);
inline constexpr uint64_t kUnknownWavBytes = 0xFFFFFFFFu;
/// The most sample bytes a WAV file holds after a header of `headerBytes`.
inline constexpr uint64_t MaxWavDataBytes(size_t headerBytes) { return 0xFFFFFFFFu - headerBytes; }
/// Whether a name ends in ".wav" (in any case).
bool HasWavExtension(const std::string& name);
/// Whether the format can be written at all (the rate and frame size fit their fields).
bool CanWriteWav(uint32_t sampleRate, uint32_t channels);

}  // namespace host
