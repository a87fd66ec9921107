// The minimal MP4 file the byte-fixture tests damage or vary, built from commented pieces.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace mp4test {

using Bytes = std::vector<uint8_t>;

// ftyp, an mdat with two 3-byte samples (1 2 3, 4 5 6) at offsets 28 and 31, then moov with one
// AAC track (8000 Hz, two samples of 1024) and the title "Titl". Each piece can be replaced.
enum class Part { Mdat, Stsd, Stts, Stsc, Stsz, Stco, StblExtra, Esds, SampleEntry, Mdhd, Udta, TitleItem, MoovExtra,
                  TrakExtra, TopLevelBeforeMoov, TopLevelExtra };

struct Fixture {
  std::optional<Bytes> parts[16];
  std::optional<Bytes>& operator[](Part p) { return parts[size_t(p)]; }
  const std::optional<Bytes>& operator[](Part p) const { return parts[size_t(p)]; }
};

extern const Bytes kStts, kStsc, kStsz, kStco, kEsds, kMdhd, kTitle;

/// A box of the given type around `body` (32-bit size).
Bytes Box(const char* type, const Bytes& body);
Bytes Cat(std::initializer_list<Bytes> parts);
/// The minimal file with the given pieces replaced.
Bytes Build(const Fixture& f);
/// A sample entry `mp4a` (version 0) holding `children` (the `esds` and anything else).
Bytes AudioEntry(const Bytes& children);

}  // namespace mp4test
