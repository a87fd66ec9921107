// The minimal MP4 file the byte-fixture tests damage or vary, built from commented pieces.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace mp4_test {

using Bytes = std::vector<uint8_t>;

// ftyp, an mdat with two 3-byte samples (1 2 3, 4 5 6) at offsets 28 and 31, then moov with one
// AAC track (8000 Hz, two samples of 1024) and the title "Titl". Each piece can be replaced.
enum class Part {
  Mdat,
  Stsd,
  Stts,
  Stsc,
  Stsz,
  Stco,
  StblExtra,
  Esds,
  SampleEntry,
  Mdhd,
  Udta,
  TitleItem,
  MoovExtra,
  TrakExtra,
  TopLevelBeforeMoov,
  TopLevelExtra
};

struct Fixture {
  std::optional<Bytes> parts[16];
  std::optional<Bytes>& operator[](Part p) { return parts[static_cast<size_t>(p)]; }
  const std::optional<Bytes>& operator[](Part p) const { return parts[static_cast<size_t>(p)]; }
};

// Inline, so that they are built before the tables of the tests that use them (a test file's
// own static tables would otherwise depend on the order the linker put the files in).
inline const Bytes kStts = {0, 0, 0, 24, 's', 't', 't', 's', 0, 0, 0, 0, 0, 0, 0, 1,  // entry count
                            0, 0, 0, 2,                                               // 2 samples
                            0, 0, 4, 0};                                              // of 1024
inline const Bytes kStsc = {0, 0, 0, 28, 's', 't', 's', 'c', 0, 0, 0, 0, 0, 0, 0, 1,  // entry count
                            0, 0, 0, 1,                                               // first chunk 1
                            0, 0, 0, 2,                                               // 2 samples per chunk
                            0, 0, 0, 1};                                              // description 1
inline const Bytes kStsz = {0, 0, 0, 28, 's', 't', 's', 'z', 0, 0, 0, 0, 0, 0, 0, 0,  // sizes listed
                            0, 0, 0, 2,                                               // 2 samples
                            0, 0, 0, 3,  0,   0,   0,   3};
inline const Bytes kStco = {0, 0, 0, 20, 's', 't', 'c', 'o', 0, 0, 0, 0, 0, 0, 0, 1,  // 1 chunk
                            0, 0, 0, 28};                                             // at 28
inline const Bytes kEsds = {0,    0,    0,    39,   'e', 's',  'd',
                            's',  0,    0,    0,    0,   0x03, 25,  // ES descriptor, 25 bytes
                            0,    0,    0,                          // ES id 0, flags
                            0x04, 17,                               // decoder configuration, 17 bytes
                            0x40, 0x15, 0,    0,    3,              // MPEG-4 audio, audio stream, buffer 3
                            0,    0,    0x5D, 0xC0,                 // max bit rate 24000
                            0,    0,    0x5D, 0xC0,                 // average bit rate 24000
                            0x05, 2,    0x15, 0x88,                 // AudioSpecificConfig: LC 8000 Hz mono
                            0x06, 1,    0x02};                      // SL configuration, predefined 2
inline const Bytes kMdhd = {0,    0,    0,    32,   'm', 'd', 'h', 'd', 0, 0,
                            0,    0,    0,    0,    0,   0,   0,   0,   0, 0,  // creation, modification
                            0,    0,    0x1F, 0x40,                            // time scale 8000
                            0,    0,    8,    0,                               // duration 2048
                            0x55, 0xC4, 0,    0};                              // language und
inline const Bytes kTitle = {0,   0,   0,   28,  0xA9, 'n', 'a', 'm', 0, 0,
                             0,   20,  'd', 'a', 't',  'a', 0,   0,   0, 1,  // UTF-8
                             0,   0,   0,   0,                               // locale
                             'T', 'i', 't', 'l'};

/// A box of the given type around `body` (32-bit size).
Bytes Box(const char* type, const Bytes& body);
Bytes Cat(std::initializer_list<Bytes> parts);
/// The minimal file with the given pieces replaced.
Bytes Build(const Fixture& f);
/// A sample entry `mp4a` (version 0) holding `children` (the `esds` and anything else).
Bytes AudioEntry(const Bytes& children);

}  // namespace mp4_test
