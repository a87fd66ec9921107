/*
 * Builds the RIFF, format and data chunk headers byte by byte in little-endian order, whatever the
 * machine's own order. The size fields are 32 bits wide, so longer data is clamped, and callers
 * check CanWriteWav first because WavHeader does not check the rate and channel fields.
 */
#include "host/cli/wav_header.h"

#include <algorithm>
#include <cstring>

#include "host/cli/file_names.h"

namespace host {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The extensible format's sub-format GUID of integer PCM, after its first two bytes (the code).
constexpr uint8_t kPcmGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

bool HasWavExtension(const std::string& name) { return LowerExtension(name) == "wav"; }

bool CanWriteWav(uint32_t sampleRate, uint32_t channels) {
  // The frame size field has 16 bits, so 32767 channels (65534 bytes) is the most; the byte rate
  // must fit 32 bits.
  return channels > 0 && channels <= 0xFFFF / 2 && sampleRate > 0 &&
         static_cast<uint64_t>(sampleRate) * channels * 2 <= UINT32_MAX;
}

std::vector<uint8_t> WavHeader(uint32_t sampleRate, uint32_t channels, uint32_t channelMask,
                               uint64_t dataBytes) {
  const bool extensible = channels > 2 && channelMask != 0;
  const size_t formatBytes = extensible ? 40 : 16;
  // 12 bytes of RIFF and WAVE plus two chunk headers of 8 make 28, so the header is 44 or 68
  // bytes.
  std::vector<uint8_t> h(28 + formatBytes);
  // With a 44-byte header an unknown length becomes 4294967251, and the RIFF size below, 36 more,
  // still fits its field.
  const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(dataBytes, MaxWavDataBytes(h.size())));
  std::memcpy(&h[0], "RIFF", 4);
  Put32(&h[4], static_cast<uint32_t>(h.size() - 8 + data));
  std::memcpy(&h[8], "WAVEfmt ", 8);
  Put32(&h[16], static_cast<uint32_t>(formatBytes));
  Put16(&h[20], extensible ? kFormatExtensible : kFormatPcm);
  Put16(&h[22], static_cast<uint16_t>(channels));
  Put32(&h[24], sampleRate);
  Put32(&h[28], sampleRate * channels * 2);
  Put16(&h[32], static_cast<uint16_t>(channels * 2));
  Put16(&h[34], 16);
  if (extensible) {
    Put16(&h[36], 22);  // the extension's size
    Put16(&h[38], 16);  // valid bits
    Put32(&h[40], channelMask);
    Put16(&h[44], kFormatPcm);
    std::memcpy(&h[46], kPcmGuidTail, sizeof kPcmGuidTail);
  }
  std::memcpy(&h[20 + formatBytes], "data", 4);
  Put32(&h[24 + formatBytes], data);
  return h;
}

}  // namespace host
