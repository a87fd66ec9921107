// The bare FDK AAC loop the benchmarks measure the encoder library against: one encoder with
// the library's settings (raw access units, LC or HE, a constant rate, the afterburner), fed
// the signal frame by frame, nothing else.
#pragma once

#include <fdk-aac/aacenc_lib.h>

#include <cstdint>
#include <vector>

#include "tests/common/signals.h"

namespace quarn::bench {

/// Encodes `pcm` whole; the bytes of all units, or -1 when the encoder refused.
inline int64_t BareFdkEncode(const signals::Pcm& pcm, bool he, int32_t kbps, bool afterburner = true) {
  HANDLE_AACENCODER h = nullptr;
  if (aacEncOpen(&h, 0, static_cast<UINT>(pcm.channels)) != AACENC_OK) return -1;
  const bool ok = aacEncoder_SetParam(h, AACENC_AOT, he ? AOT_SBR : AOT_AAC_LC) == AACENC_OK &&
                  aacEncoder_SetParam(h, AACENC_SAMPLERATE, static_cast<UINT>(pcm.sampleRate)) == AACENC_OK &&
                  aacEncoder_SetParam(h, AACENC_CHANNELMODE, static_cast<UINT>(pcm.channels)) == AACENC_OK &&
                  aacEncoder_SetParam(h, AACENC_TRANSMUX, TT_MP4_RAW) == AACENC_OK &&
                  aacEncoder_SetParam(h, AACENC_AFTERBURNER, afterburner ? 1 : 0) == AACENC_OK &&
                  aacEncoder_SetParam(h, AACENC_BITRATE, static_cast<UINT>(kbps * 1000)) == AACENC_OK &&
                  aacEncEncode(h, nullptr, nullptr, nullptr, nullptr) == AACENC_OK;
  AACENC_InfoStruct info{};
  if (!ok || aacEncInfo(h, &info) != AACENC_OK) {
    aacEncClose(&h);
    return -1;
  }
  std::vector<uint8_t> out(8192 * static_cast<size_t>(pcm.channels));
  const size_t frameValues = static_cast<size_t>(info.frameLength) * static_cast<size_t>(pcm.channels);
  std::vector<int16_t> frame(frameValues);
  int64_t total = 0;
  for (size_t at = 0; at < pcm.samples.size(); at += frameValues) {
    const size_t n = std::min(frameValues, pcm.samples.size() - at);
    std::copy_n(pcm.samples.begin() + static_cast<std::ptrdiff_t>(at), n, frame.begin());
    std::fill(frame.begin() + static_cast<std::ptrdiff_t>(n), frame.end(), int16_t{0});
    void* inPtr = frame.data();
    void* outPtr = out.data();
    INT inId = IN_AUDIO_DATA, inSize = static_cast<INT>(frameValues * 2), inEl = 2;
    INT outId = OUT_BITSTREAM_DATA, outSize = static_cast<INT>(out.size()), outEl = 1;
    AACENC_BufDesc in{1, &inPtr, &inId, &inSize, &inEl}, o{1, &outPtr, &outId, &outSize, &outEl};
    AACENC_InArgs args{static_cast<INT>(frameValues), 0};
    AACENC_OutArgs res{};
    if (aacEncEncode(h, &in, &o, &args, &res) != AACENC_OK) {
      aacEncClose(&h);
      return -1;
    }
    total += res.numOutBytes;
  }
  aacEncClose(&h);
  return total;
}

}  // namespace quarn::bench
