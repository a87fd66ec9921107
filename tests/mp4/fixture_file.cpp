/*
 * Assembles a small MP4 in memory, innermost boxes first, so that each enclosing box takes its
 * size from a body already built. For a piece a test may swap, Build uses the replacement if there
 * is one, otherwise the default, or nothing for the extra slots. A replacement goes in as it
 * stands, header included, with no check or correction, which is what lets tests build damaged
 * files.
 */
#include "tests/mp4/fixture_file.h"

#include "mp4/byte_writer.h"

namespace mp4_test {

// `type` needs four characters. Going through uint8_t first keeps one above 0x7F from being
// sign-extended over the others.
Bytes Box(const char* type, const Bytes& body) {
  mp4::ByteWriter w;
  size_t at = w.BeginBox(mp4::FourCC(static_cast<uint32_t>(static_cast<uint8_t>(type[0])) << 24 |
                                     static_cast<uint32_t>(static_cast<uint8_t>(type[1])) << 16 |
                                     static_cast<uint32_t>(static_cast<uint8_t>(type[2])) << 8 |
                                     static_cast<uint8_t>(type[3])));
  w.Bytes(body);
  w.EndBox(at);
  return w.bytes();
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes AudioEntry(const Bytes& children) {
  return Box("mp4a", Cat({Bytes(6, 0),
                          {0, 1},              // reserved, data reference 1
                          Bytes(8, 0),         // version 0, revision, vendor
                          {0, 1, 0, 16},       // 1 channel, 16 bits
                          {0, 0, 0, 0},        // compression id, packet size
                          {0x1F, 0x40, 0, 0},  // 8000 Hz
                          children}));
}

Bytes Build(const Fixture& f) {
  auto pick = [&](Part p, const Bytes& d) { return f[p] ? *f[p] : d; };
  auto opt = [&](Part p) { return f[p].value_or(Bytes{}); };
  // Wider pieces win: a replaced SampleEntry leaves Esds without effect, and a replaced Stsd
  // leaves both without effect.
  Bytes mp4a = pick(Part::SampleEntry, AudioEntry(pick(Part::Esds, kEsds)));
  Bytes stsd = pick(Part::Stsd, Box("stsd", Cat({{0, 0, 0, 0, 0, 0, 0, 1}, mp4a})));
  Bytes stbl = Box("stbl", Cat({stsd, pick(Part::Stts, kStts), pick(Part::Stsc, kStsc),
                                pick(Part::Stsz, kStsz), pick(Part::Stco, kStco), opt(Part::StblExtra)}));
  Bytes hdlr = Box("hdlr", Cat({Bytes(8, 0), {'s', 'o', 'u', 'n'}, Bytes(13, 0)}));
  Bytes mdia = Box("mdia", Cat({pick(Part::Mdhd, kMdhd), hdlr, Box("minf", stbl)}));
  Bytes tkhd = Box("tkhd", Cat({{0, 0, 0, 3},
                                Bytes(8, 0),  // version 0, enabled in movie; times
                                {0, 0, 0, 1},
                                Bytes(4, 0),         // track 1
                                {0, 0, 0x07, 0xD0},  // duration 2000
                                Bytes(60, 0)}));
  Bytes mvhd = Box("mvhd", Cat({Bytes(12, 0),
                                {0, 0, 0x03, 0xE8},  // time scale 1000
                                {0, 0, 0x07, 0xD0},  // duration 2000
                                Bytes(76, 0),
                                {0, 0, 0, 2}}));  // next track 2
  Bytes udta = pick(
      Part::Udta, Box("udta", Box("meta", Cat({{0, 0, 0, 0}, Box("ilst", pick(Part::TitleItem, kTitle))}))));
  Bytes moov = Box(
      "moov", Cat({mvhd, Box("trak", Cat({tkhd, mdia, opt(Part::TrakExtra)})), udta, opt(Part::MoovExtra)}));
  Bytes ftyp = {0, 0, 0, 20, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 0, 0, 'i', 's', 'o', 'm'};
  Bytes mdat = pick(Part::Mdat, {0, 0, 0, 14, 'm', 'd', 'a', 't', 1, 2, 3, 4, 5, 6});
  // The media data comes before every optional box, so extra boxes do not move it: 20 bytes of
  // ftyp and 8 of mdat header put the first sample at 28, as kStco says.
  return Cat({ftyp, mdat, opt(Part::TopLevelBeforeMoov), moov, opt(Part::TopLevelExtra)});
}

}  // namespace mp4_test
