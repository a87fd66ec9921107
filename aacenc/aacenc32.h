// The encoder library's five functions (build/libaacenc32.so), as the exporter calls them.
// One stream handle per export: open it, feed it frames of PCM, reset its SBR headers, close
// and destroy it. Every function has C linkage; a refused call returns 0 and changes nothing.
#pragma once

#include <cstdint>

/// The value the caller passes as the last argument of `aacStreamOpen32`; a stream is opened
/// only when it matches the library's own, so a library built for another contract refuses.
constexpr uint32_t kAacEncContractVersion = 0x00010000;

/// The most bytes that one `aacStreamEncodeFrame32` call writes into the caller's buffer.
constexpr uint32_t kAacEncMaxAccessUnitBytes = 49136;

/// The `profile` argument of `aacStreamOpen32`: HE selects the core at half the output rate
/// with SBR above it; LC, and any other value, the plain core.
constexpr int32_t kAacEncProfileLc = 4;
constexpr int32_t kAacEncProfileHe = 5;

/// Core samples per channel in one access unit (the frame at the output rate is twice that
/// for HE), and the most bits per channel one access unit may carry.
constexpr int32_t kAacEncCoreFrameSamples = 1024;
constexpr int32_t kAacEncMaxBitsPerChannelFrame = 6144;

/// The constant bit rates `aacStreamOpen32` takes, in bit/s, for a stream of this output
/// rate, channel count and profile: from 256 bits per channel and access unit, and at least
/// 8000 bit/s per channel, to kAacEncMaxBitsPerChannelFrame, with the access units at the
/// core's rate (half the output rate for HE).
struct AacEncBitRates {
  int32_t lowest;
  int32_t highest;
};
constexpr AacEncBitRates AacEncConstantBitRates(int32_t sampleRate, int32_t channels, int32_t profile) {
  const int64_t coreRate = profile == kAacEncProfileHe ? sampleRate / 2 : sampleRate;
  auto perSecond = [&](int64_t bitsPerChannelFrame) {
    return bitsPerChannelFrame * channels * coreRate / kAacEncCoreFrameSamples;
  };
  const int64_t byFrame = perSecond(256), byChannel = int64_t{8000} * channels;
  return {static_cast<int32_t>(byFrame > byChannel ? byFrame : byChannel),
          static_cast<int32_t>(perSecond(kAacEncMaxBitsPerChannelFrame))};
}

/// A stream of the encoder library; handles share no state with each other.
struct AacEncStream;

extern "C" {

/// Opens a stream, or returns null for anything the library cannot encode as asked. Each
/// stream is one encoder of the FDK AAC library (libfdk-aac).
/// sampleRate: output rate in Hz, one of the standard's sampling frequencies from 8000 to
/// 96000 (7350, the table's last, the encoder does not take); for HE its half must be one too.
/// bitRate: kbit/s, read for constant bit rate only, within AacEncConstantBitRates.
/// channels: 1 to 6 or 8 (seven have no AAC channel configuration).
/// vbrMode: 0 constant bit rate, 3 to 10 the eight quality levels (aacenc/vbr_levels.cpp):
/// the encoder's variable modes for LC levels 0 to 5 and HE levels 3 and 5, whose rate
/// follows the signal; the others a constant rate per channel calibrated so that the presets'
/// ranges hold. Others are refused.
/// profile: kAacEncProfileHe (5) HE (AOT 5: the core at half the output rate with SBR above it, 2048-sample
/// frames), any other value LC (AOT 2).
/// bandwidth: Hz of the LC core (at most 20000 and half the rate), 0 lets the encoder choose;
/// HE does not read it (the encoder sets the core band and SBR rebuilds the band above it);
/// negative is refused.
/// usePns: LC only; 0 keeps perceptual noise substitution off (the encoder runs as MPEG-2 LC,
/// the same access units without it), non-zero leaves its use to the encoder. With SBR the
/// encoder never uses it.
/// quality: 9 and above turns the encoder's afterburner on (its slower, better search for the
/// spectral coding); below, it stays off.
/// bitRateRemainder: bit/s, 0 to 999, added to a constant bitRate's kbit/s, so that an exporter
/// fitting a file to a size can ask for the rate it needs; others are refused.
/// The reserved arguments are not read; the three texts must not be null and are not read
/// either.
__attribute__((visibility("default"))) AacEncStream* aacStreamOpen32(
    int32_t reserved1, int32_t reserved2, int32_t sampleRate, int32_t bitRate, int32_t channels,
    int32_t reserved6, int32_t vbrMode, int32_t profile, int32_t reserved9, int32_t bandwidth, int32_t usePns,
    int32_t quality, int32_t bitRateRemainder, int32_t reserved14, const char* text15, const char* text16,
    const char* text17, uint32_t contractVersion);

/// Encodes one frame: `sampleCount` interleaved 16-bit samples, which must be the stream's
/// frame (1024 samples per channel for LC, 2048 for HE) times its channel count. Channels come
/// in the common order (front left, front right, centre, LFE, back left, back right, side left,
/// side right, as far as there are), but six in the AAC order that the exporter's reorder
/// gives (centre, left, right, left surround, right surround, LFE). Stores at most one raw
/// access unit (no ADTS header) in `out` and its length in `*byteCount`: none on the first
/// call, then one on every call. The encoder's own delay is absorbed: for LC the unit of call
/// k decodes to the frame of call k - 2; for HE the units decode 1.75 frames late, so that
/// with the third unit given 512 samples of time the signal comes back in place. Units of a
/// constant bit rate carry fill where the encoder spends less than the rate. Returns 1, or 0
/// for a refused call (null pointers, a wrong sample count, a closed stream, an encoder
/// failure), which leaves `*byteCount` 0 when `byteCount` is given.
__attribute__((visibility("default"))) int32_t aacStreamEncodeFrame32(AacEncStream* stream,
                                                                      const int16_t* pcm, uint8_t* out,
                                                                      int32_t sampleCount,
                                                                      uint32_t* byteCount);

/// Makes the next access unit of an HE stream carry the SBR header (the encoder repeats it
/// on its own every tenth unit from its start only). The encoder has no call for just that:
/// its configuration step runs again before the next frame, which restarts its header count;
/// the signal it holds is kept, but its rate control and analysis restart, so the next two
/// frames code a little worse (on the music-like signal, 3 to 9 dB lower SNR). For LC it does
/// nothing. Returns 1, or 0 for a null handle.
__attribute__((visibility("default"))) int32_t ResetSbrHeaders(AacEncStream* stream);

/// Ends the stream: further frames are refused. Returns 1, or 0 for a null handle.
__attribute__((visibility("default"))) int32_t aacStreamClose32(AacEncStream* stream);

/// Frees the handle (closing it first if needed); the handle is invalid afterwards.
/// Returns 1, or 0 for a null handle.
__attribute__((visibility("default"))) int32_t aacStreamDestroy32(AacEncStream* stream);

}  // extern "C"
