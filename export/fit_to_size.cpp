#include "export/fit_to_size.h"

#include <algorithm>
#include <cmath>

namespace quarn {
namespace {

// Measured on the files the writer makes. The boxes every file has (with the tool text, the
// encoder-delay item and the ISMA description); per access unit its size entry; per chunk
// (about two a second) its offset.
constexpr double kFixedBytes = 1400;
constexpr double kBytesPerUnit = 4;
constexpr double kBytesPerChunk = 4;
constexpr double kChunksPerSecond = 2;
constexpr double kBytesPerTag = 32;

// The hint track: the hinter packs units in order into RTP packets of at most 1500 bytes of
// payload (2 bytes of AU-headers length, 2 per unit's header, the unit) and writes one hint
// sample per packet: 16 bytes of headers, an immediate constructor of 16 bytes for each 14
// bytes of AU headers and one of 16 bytes per unit. Its tables hold a size per packet, an
// offset per chunk, a time entry per change of units per packet and, when those vary, up to
// a chunk entry per chunk; its boxes and SDP come to about 1000 bytes.
constexpr double kHintFixedBytes = 1000;
constexpr double kPacketHeaderBytes = 16, kConstructorBytes = 16, kImmediateData = 14;
constexpr double kMaxPayload = 1500, kAuHeadersLength = 2, kAuHeader = 2;
constexpr double kBytesPerPacket = 4, kBytesPerTimeEntry = 8, kBytesPerChunkEntry = 12;
// The units of a constant rate spread around their average with a standard deviation of
// 11 to 16% (measured): the packing is worked out on a spread like it.
constexpr double kUnitSpread = 0.14;
constexpr uint64_t kSimulatedUnits = 8192;

// Room for the rate control: the stream keeps to its rate within about a frame, the
// encoder's reservoir aside.
constexpr double kRateMargin = 0.003;
constexpr double kMarginFrames = 2;
// The encoder's delay and the flush: units beyond the source's length.
constexpr uint64_t kExtraUnits = 3;

uint64_t UnitsFor(const FitRequest& r) {
  return (r.sampleFrames + r.frameSamples - 1) / r.frameSamples + kExtraUnits;
}

struct Packing {
  double packets = 0, immediates = 0, timeEntries = 0;  // per unit
};

// Packs a spread of units of `unitBytes` on average as the hinter does.
Packing PackUnits(double unitBytes, uint64_t units) {
  const uint64_t n = std::clamp<uint64_t>(units, 1, kSimulatedUnits);
  uint32_t seed = 12345;
  auto uniform = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / 16777216.0;
  };
  double packets = 0, immediates = 0, changes = 0;
  double payload = 0, inPacket = 0, lastInPacket = -1;
  auto endPacket = [&] {
    immediates += std::ceil((kAuHeadersLength + kAuHeader * inPacket) / kImmediateData);
    if (inPacket != lastInPacket) ++changes;
    lastInPacket = inPacket;
  };
  for (uint64_t i = 0; i < n; ++i) {
    // The sum of four uniforms: near normal, standard deviation 1.
    const double z = (uniform() + uniform() + uniform() + uniform() - 2) * std::sqrt(3.0);
    const double size = std::max(1.0, std::round(unitBytes * (1 + kUnitSpread * z)));
    if (inPacket > 0 && payload + kAuHeader + size <= kMaxPayload) {
      payload += kAuHeader + size;
      ++inPacket;
      continue;
    }
    if (inPacket > 0) endPacket();
    ++packets;
    payload = kAuHeadersLength + kAuHeader + size;
    inPacket = 1;
  }
  endPacket();
  const auto count = static_cast<double>(n);
  return {packets / count, immediates / count, changes / count};
}

}  // namespace

uint64_t ContainerBytes(const FitRequest& r, uint64_t units, double unitBytes) {
  const double seconds = static_cast<double>(units) * r.frameSamples / std::max<uint32_t>(r.sampleRate, 1);
  const double chunks = std::ceil(seconds * kChunksPerSecond) + 1;
  const auto count = static_cast<double>(units);
  double bytes = kFixedBytes + kBytesPerUnit * count + kBytesPerChunk * chunks +
                 static_cast<double>(r.tagBytes) + kBytesPerTag * r.tags;
  if (r.hint) {
    const Packing p = PackUnits(unitBytes, units);
    const double packets = std::ceil(p.packets * count);
    const double timeEntries = std::ceil(p.timeEntries * count) + 2;
    const double chunkEntries = timeEntries > 3 ? chunks : 3;
    bytes += kHintFixedBytes + packets * (kPacketHeaderBytes + kBytesPerPacket) +
             std::ceil(p.immediates * count) * kConstructorBytes + count * kConstructorBytes +
             chunks * kBytesPerChunk + timeEntries * kBytesPerTimeEntry + chunkEntries * kBytesPerChunkEntry;
  }
  return static_cast<uint64_t>(std::ceil(bytes));
}

int32_t FitBitRate(const FitRequest& r) {
  if (r.sampleFrames == 0 || r.sampleRate == 0 || r.frameSamples == 0) return 0;
  const uint64_t units = UnitsFor(r);
  const double unitSeconds = static_cast<double>(r.frameSamples) / r.sampleRate;
  const double seconds = static_cast<double>(units) * unitSeconds;
  const double target = static_cast<double>(r.targetBytes);
  // The hint track's packing depends on the units' size, which depends on the rate: a few
  // rounds settle it.
  double rate = target * 8 / seconds;
  for (int round = 0; round < 4; ++round) {
    const double unitBytes = rate / 8 * unitSeconds;
    const double margin = target * kRateMargin + kMarginFrames * unitBytes;
    const double audio = target - margin - static_cast<double>(ContainerBytes(r, units, unitBytes));
    rate = std::max(0.0, audio * 8 / seconds);
  }
  return static_cast<int32_t>(std::min(rate, 2e9));
}

}  // namespace quarn
