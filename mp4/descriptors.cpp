/*
 * Builds `esds` and `iods` bodies from the inside out. A descriptor's length stands before its
 * contents, so each level is filled in its own ByteWriter and then wrapped by WriteDescriptor, the
 * innermost level first.
 */
#include "mp4/descriptors.h"

namespace mp4 {

void WriteDescriptor(ByteWriter& out, uint8_t tag, std::span<const uint8_t> payload) {
  out.U8(tag);
  const uint32_t n = static_cast<uint32_t>(payload.size());
  // Each length byte carries seven bits, highest group first, and all but the last have 0x80 set:
  // 200 needs two groups and is written as 0x81 0x48. Four groups hold lengths up to 0x0FFFFFFF.
  int groups = 1;
  while (groups < 4 && (n >> (7 * groups)) != 0) ++groups;
  for (int g = groups - 1; g >= 0; --g)
    out.U8(static_cast<uint8_t>(((n >> (7 * g)) & 0x7F) | (g ? 0x80 : 0)));
  out.Bytes(payload);
}

std::vector<uint8_t> EsDescriptorBytes(const EsdsFields& f) {
  ByteWriter config;
  config.U8(f.objectType);
  config.U8(static_cast<uint8_t>(f.streamType << 2 | 1));  // upStream 0, reserved 1
  config.U24(f.bufferSize);
  config.U32(f.maxBitRate);
  config.U32(f.averageBitRate);
  if (f.decoderSpecificInfo) WriteDescriptor(config, 0x05, *f.decoderSpecificInfo);

  ByteWriter es;
  es.U16(f.esId);
  es.U8(0);  // no dependency, no URL, no OCR stream, priority 0
  WriteDescriptor(es, 0x04, config.bytes());
  WriteDescriptor(es, 0x06, f.slConfig);

  ByteWriter out;
  WriteDescriptor(out, 0x03, es.bytes());
  return std::move(out.bytes());
}

std::vector<uint8_t> EsdsBody(const EsdsFields& f) {
  ByteWriter out;
  out.U32(0);  // version 0, flags 0
  out.Bytes(EsDescriptorBytes(f));
  return std::move(out.bytes());
}

std::vector<uint8_t> IodsBody(const InitialObjectDescriptor& d) {
  ByteWriter od;
  // The id sits above two flag bits and four set bits: id 1 with neither flag gives 0x004F.
  od.U16(static_cast<uint16_t>(d.objectDescriptorId << 6 | (d.urlFlag ? 0x20 : 0) |
                               (d.includeInlineProfileLevel ? 0x10 : 0) | 0x0F));
  if (d.urlFlag) {
    od.U8(static_cast<uint8_t>(d.url.size()));
    od.Text(d.url);
  } else {
    od.U8(d.odProfile);
    od.U8(d.sceneProfile);
    od.U8(d.audioProfile);
    od.U8(d.visualProfile);
    od.U8(d.graphicsProfile);
  }
  od.Bytes(d.trailing);
  ByteWriter out;
  out.U32(0);
  WriteDescriptor(out, d.tag, od.bytes());
  return std::move(out.bytes());
}

}  // namespace mp4
