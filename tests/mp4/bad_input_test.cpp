// Damaged files: one table of small byte fixtures, each named after its fault. Every fixture is
// also dumped, walked track by track and sample by sample, and offered to Modify and Optimize.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "mp4/mp4.h"
#include "tests/mp4/fixture_file.h"
#include "tests/common/oracle_tools.h"

namespace {

using mp4_test::Box;
using mp4_test::Build;
using mp4_test::Bytes;
using mp4_test::Cat;
using mp4_test::Fixture;
using mp4_test::Part;

// Each row of kCases names one of these, and EachFaultFailsOnlyWhatItDamages turns it into checks.
// OpenFails ends the row early. The others share the checks on track count, sample table error and
// edit list, then branch. ModifyFails and Readable go to the default branch, so a value added here
// without a case of its own is checked as a readable file.
enum class Expect {
  OpenFails,        // Reader::OpenMemory fails
  TrackUnreadable,  // opens; the track reports a sample table error
  SampleTruncated,  // opens; reading sample 1 fails as truncated
  NoConfig,         // opens; the track has no decoder configuration
  NoTitle,          // opens; the title is absent
  ModifyFails,      // opens; Modify refuses it (nothing written)
  FragmentDropped,  // opens; a fragment's samples are dropped, the two the movie lists stay
  Readable,         // opens and reads as the intact file does
};

// Built from the inside out, because a box's size has to cover what it contains. Nested(40) is an
// empty `free` inside 40 `udta` boxes, and its row expects the reader to open the file while
// Modify refuses it.
Bytes Nested(int depth) {
  Bytes inner = Box("free", {});
  for (int i = 0; i < depth; ++i) inner = Box("udta", inner);
  return inner;
}

// Movie fragments after the fixture's `moov`: a `moof` whose one `traf` adds samples of track
// 1. The fixture's mdat bytes lie before it, so a run's data offset (from the `moof`) is
// negative; kMoofOffset is where the `moof` starts.
const size_t kMoofOffset = Build({}).size();

// Big-endian, as box fields are stored. For a full box one call writes version and flags together:
// U32(0x020018) gives 00 02 00 18, a version byte of 0 and then three bytes of flags.
Bytes U32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

// tfhd (version 0, flags, track 1, the optional fields), trun (version 0, flags, count, fields).
Bytes Tfhd(uint32_t flags, const Bytes& fields) { return Box("tfhd", Cat({U32(flags), U32(1), fields})); }
// The count is written as given and not compared with the fields, which lets a row claim more
// samples than it supplies. Flags 0x000301 announce a data offset, then a duration and a size for
// each sample, so an entry takes 8 bytes. A count of 0x40000000 then needs 2^33 bytes, which is 0
// in 32 bits.
Bytes Trun(uint32_t flags, uint32_t count, const Bytes& fields) {
  return Box("trun", Cat({U32(flags), U32(count), fields}));
}
// Takes the contents of the `traf`, not a finished box, so a row can leave out the `tfhd` or cut
// short any box inside.
Bytes Moof(const Bytes& traf) {
  return Box("moof", Cat({Box("mfhd", Cat({U32(0), U32(1)})), Box("traf", traf)}));
}
// The data offset of the fixture's first sample (file offset 28) seen from the `moof`.
Bytes BackToSample1() {
  // The subtraction is done in signed 32 bits and the result stored as two's complement. With a
  // `moof` at 1000 it would be 28 - 1000 = -972, written as FF FF FC 34. kCases calls this while
  // it is being initialised, so kMoofOffset must stay defined above that table.
  return U32(static_cast<uint32_t>(static_cast<int32_t>(28) - static_cast<int32_t>(kMoofOffset)));
}

// One row is one damaged file: the bytes are stored at the given part of an otherwise intact
// fixture. Rows written out by hand include the box's own size and type, so a size field can be
// made to lie: 0, 0, 1, 0 claims 256 bytes where 8 are present.
struct Case {
  // Also the trace label and, with punctuation replaced, the corpus file name, so two rows must
  // not differ in punctuation alone. FragmentFixtureAddsItsSamples finds its row by this text;
  // change both together.
  const char* fault;
  Part part;
  // Several counts are picked so that a 32-bit product looks harmless. In the `stsc` row 357913942
  // entries of 12 bytes make 4294967304, which wraps to 8, and 8 would fit in the 12 bytes left
  // after the count. A reader has to compare in a wider type or divide.
  Bytes bytes;
  Expect expect;
};

// clang-format off
const Case kCases[] = {
    {"child larger than its parent", Part::MoovExtra, {0, 0, 1, 0, 'f', 'r', 'e', 'e'}, Expect::OpenFails},
    {"size smaller than its header", Part::MoovExtra, {0, 0, 0, 4, 'f', 'r', 'e', 'e'}, Expect::OpenFails},
    {"size 0 below the top level", Part::MoovExtra, {0, 0, 0, 0, 'f', 'r', 'e', 'e'}, Expect::OpenFails},
    {"size 1 with a 64-bit size below its header", Part::MoovExtra,
     {0, 0, 0, 1, 'f', 'r', 'e', 'e', 0, 0, 0, 0, 0, 0, 0, 8}, Expect::OpenFails},
    {"size 1 with a 64-bit size past the parent", Part::MoovExtra,
     {0, 0, 0, 1, 'f', 'r', 'e', 'e', 0x80, 0, 0, 0, 0, 0, 0, 16}, Expect::OpenFails},
    {"64-bit size cut off at the end of the file", Part::TopLevelExtra, {0, 0, 0, 1, 'f', 'r', 'e', 'e', 0, 0},
     Expect::ModifyFails},
    {"top-level box running past the end of the file", Part::TopLevelExtra, {0, 0, 1, 0, 'f', 'r', 'e', 'e'},
     Expect::ModifyFails},
    {"deep nesting", Part::MoovExtra, Nested(40), Expect::ModifyFails},
    {"stsz count exceeds the box", Part::Stsz,
     {0, 0, 0, 24, 's', 't', 's', 'z', 0, 0, 0, 0, 0, 0, 0, 0,
      0x40, 0, 0, 1,                 // 1073741825 samples, 4 bytes each: the product wraps 32 bits
      0, 0, 0, 3},
     Expect::TrackUnreadable},
    {"stsz constant size with more samples than the file holds", Part::Stsz,
     {0, 0, 0, 20, 's', 't', 's', 'z', 0, 0, 0, 0,
      0, 0, 0, 3,                    // every sample 3 bytes
      0x10, 0, 0, 0},                // 268435456 samples
     Expect::TrackUnreadable},
    {"stz2 count exceeds the box", Part::Stsz,
     {0, 0, 0, 21, 's', 't', 'z', '2', 0, 0, 0, 0, 0, 0, 0,
      4,                             // 4-bit sizes
      0xFF, 0xFF, 0xFF, 0xFF,        // 4294967295 samples
      0x33},
     Expect::TrackUnreadable},
    {"stz2 field size not 4, 8 or 16", Part::Stsz,
     {0, 0, 0, 22, 's', 't', 'z', '2', 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 2, 0, 3}, Expect::TrackUnreadable},
    {"stts count exceeds the box", Part::Stts,
     {0, 0, 0, 24, 's', 't', 't', 's', 0, 0, 0, 0,
      0x20, 0, 0, 0,                 // 536870912 entries of 8 bytes: wraps 32 bits
      0, 0, 0, 2, 0, 0, 4, 0},
     Expect::TrackUnreadable},
    {"stts covers fewer samples than stsz", Part::Stts,
     {0, 0, 0, 24, 's', 't', 't', 's', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 4, 0}, Expect::TrackUnreadable},
    {"elst count exceeds its box", Part::TrakExtra,
     Box("edts", {0, 0, 0, 28, 'e', 'l', 's', 't', 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0}),
     Expect::Readable},
    {"stts covers more samples than stsz", Part::Stts,
     {0, 0, 0, 24, 's', 't', 't', 's', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 4, 0}, Expect::TrackUnreadable},
    {"stco lists a chunk no sample lies in", Part::Stco,
     {0, 0, 0, 24, 's', 't', 'c', 'o', 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 28, 0, 0, 0, 28}, Expect::TrackUnreadable},
    {"stsc count exceeds the box", Part::Stsc,
     {0, 0, 0, 28, 's', 't', 's', 'c', 0, 0, 0, 0, 0x15, 0x55, 0x55, 0x56,  // 357913942 x 12 wraps
      0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1},
     Expect::TrackUnreadable},
    {"stsc first chunk 0", Part::Stsc,
     {0, 0, 0, 28, 's', 't', 's', 'c', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1},
     Expect::TrackUnreadable},
    {"stsc puts fewer samples in the chunks than stsz has", Part::Stsc,
     {0, 0, 0, 28, 's', 't', 's', 'c', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
     Expect::TrackUnreadable},
    {"stco count exceeds the box", Part::Stco,
     {0, 0, 0, 20, 's', 't', 'c', 'o', 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 28}, Expect::TrackUnreadable},
    {"co64 count exceeds the box", Part::Stco,
     {0, 0, 0, 24, 'c', 'o', '6', '4', 0, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 28}, Expect::TrackUnreadable},
    {"chunk offset past the end of the file", Part::Stco,
     {0, 0, 0, 20, 's', 't', 'c', 'o', 0, 0, 0, 0, 0, 0, 0, 1, 0x7F, 0, 0, 0}, Expect::SampleTruncated},
    {"chunk offset at the 64-bit limit", Part::Stco,
     {0, 0, 0, 24, 'c', 'o', '6', '4', 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE},
     Expect::TrackUnreadable},
    {"ctts count exceeds the box", Part::StblExtra,
     {0, 0, 0, 24, 'c', 't', 't', 's', 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2, 0, 0, 0, 0},
     Expect::TrackUnreadable},
    {"stss ids not increasing", Part::StblExtra,
     {0, 0, 0, 24, 's', 't', 's', 's', 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1}, Expect::TrackUnreadable},
    {"zero time scale", Part::Mdhd,
     {0, 0, 0, 32, 'm', 'd', 'h', 'd', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0,                    // time scale 0
      0, 0, 8, 0, 0x55, 0xC4, 0, 0},
     Expect::TrackUnreadable},
    {"esds ES descriptor length past the box", Part::Esds,
     {0, 0, 0, 16, 'e', 's', 'd', 's', 0, 0, 0, 0, 0x03, 0x80, 0x80, 0x7F}, Expect::NoConfig},
    {"esds decoder configuration length past its ES descriptor", Part::Esds,
     {0, 0, 0, 22, 'e', 's', 'd', 's', 0, 0, 0, 0, 0x03, 8, 0, 0, 0, 0x04, 40, 0x40, 0x15, 0}, Expect::NoConfig},
    {"esds descriptor length longer than 4 bytes", Part::Esds,
     {0, 0, 0, 20, 'e', 's', 'd', 's', 0, 0, 0, 0, 0x03, 0x80, 0x80, 0x80, 0x80, 0x01, 0, 0}, Expect::NoConfig},
    {"audio sample entry cut short", Part::SampleEntry, {0, 0, 0, 16, 'm', 'p', '4', 'a', 0, 0, 0, 0, 0, 0, 0, 1},
     Expect::TrackUnreadable},
    {"ilst item data box with short data", Part::TitleItem,
     {0, 0, 0, 20, 0xA9, 'n', 'a', 'm', 0, 0, 0, 12, 'd', 'a', 't', 'a', 0, 0, 0, 1}, Expect::NoTitle},
    {"ilst item without a data box", Part::TitleItem, {0, 0, 0, 8, 0xA9, 'n', 'a', 'm'}, Expect::NoTitle},
    {"ilst item data box larger than the item", Part::TitleItem,
     {0, 0, 0, 24, 0xA9, 'n', 'a', 'm', 0, 0, 0, 99, 'd', 'a', 't', 'a', 0, 0, 0, 1, 0, 0, 0, 0}, Expect::NoTitle},
    {"tiny hnti holding a 2-byte rtp box", Part::MoovExtra,
     Box("udta", Box("hnti", {0, 0, 0, 10, 'r', 't', 'p', ' ', 's', 'd'})), Expect::Readable},
    {"tiny rtp hint sample entry", Part::SampleEntry, {0, 0, 0, 12, 'r', 't', 'p', ' ', 0, 0, 0, 0},
     Expect::TrackUnreadable},
    {"fragment of two samples", Part::TopLevelExtra,
     Moof(Cat({Tfhd(0x020000, {}), Trun(0x000301, 2, Cat({BackToSample1(), U32(1024), U32(3), U32(1024), U32(3)}))})),
     Expect::ModifyFails},
    {"trun sample count exceeds its entries", Part::TopLevelExtra,
     Moof(Cat({Tfhd(0x020000, {}), Trun(0x000301, 0x40000000, Cat({BackToSample1(), U32(1024), U32(3)}))})),
     Expect::FragmentDropped},
    {"trun of default-size samples claims more than the file holds", Part::TopLevelExtra,
     Moof(Cat({Tfhd(0x020018, Cat({U32(1024), U32(3)})), Trun(0x000001, 0x10000000, BackToSample1())})),
     Expect::FragmentDropped},
    {"trun data offset before the start of the file", Part::TopLevelExtra,
     Moof(Cat({Tfhd(0x020000, {}), Trun(0x000301, 1, Cat({U32(0x80000000), U32(1024), U32(3)}))})),
     Expect::FragmentDropped},
    {"trun sample past the end of the file", Part::TopLevelExtra,
     Moof(Cat({Tfhd(0x020000, {}), Trun(0x000301, 1, Cat({U32(0x00100000), U32(1024), U32(3)}))})),
     Expect::FragmentDropped},
    {"trun entries cut off", Part::TopLevelExtra,
     Moof(Cat({Tfhd(0x020000, {}), Box("trun", Cat({U32(0x000301), U32(1), BackToSample1(), U32(1024)}))})),
     Expect::FragmentDropped},
    {"tfhd cut short", Part::TopLevelExtra, Moof(Cat({Tfhd(0x020008, {0, 0}), Trun(0x000300, 1, {})})),
     Expect::FragmentDropped},
    {"traf without tfhd", Part::TopLevelExtra, Moof(Trun(0x000300, 1, Cat({U32(1024), U32(3)}))),
     Expect::FragmentDropped},
    {"tfdt cut short", Part::TopLevelExtra,
     Moof(Cat({Tfhd(0x020000, {}), Box("tfdt", {1, 0, 0, 0, 0, 0}), Trun(0x000300, 1, Cat({U32(1024), U32(3)}))})),
     Expect::FragmentDropped},
    {"moof child larger than the moof", Part::TopLevelExtra,
     Box("moof", Cat({U32(0x100), {'t', 'r', 'a', 'f'}, Tfhd(0x020000, {})})), Expect::FragmentDropped},
    {"fragment time gap beyond 32 bits", Part::TopLevelExtra,
     Moof(Cat({Tfhd(0x020000, {}), Box("tfdt", Cat({{1, 0, 0, 0}, U32(2), U32(0)})),
               Trun(0x000301, 1, Cat({BackToSample1(), U32(1024), U32(3)}))})),
     Expect::FragmentDropped},
};
// clang-format on

// What the fuzz target does: walk every track and sample, and the dump.
void WalkEverything(const Bytes& file) {
  // The dump comes before the open, so files that the reader rejects are dumped too. Its result is
  // ignored; some text must come out however bad the input is.
  std::ostringstream dump;
  mp4::DumpBoxes(file, dump);
  EXPECT_FALSE(dump.str().empty());
  auto r = mp4::Reader::OpenMemory(file);
  // Failing to open is an acceptable end here. Whether a given file should open is decided by the
  // caller's own checks.
  if (!r.ok()) return;
  for (size_t i = 0; i < r->TrackCount(); ++i) {
    const auto& t = r->Track(i);
    // Sample ids start at 1, so the loop tries one id below the range and one above it: 0, 1, 2, 3
    // for a track of two. The results are dropped because the point is that each call returns,
    // whatever it returns.
    for (uint32_t id = 0; id <= t.sampleCount + 1; ++id) {
      (void)r->ReadSample(t.id, id);
      (void)r->SampleTime(t.id, id);
    }
    (void)r->SampleIdFromTime(t.id, 0);
    (void)r->SampleIdFromTime(t.id, t.duration);
    if (t.sampleCount > 0) (void)mp4::MakeAdtsFrameFromSample(*r, t.id, 1, mp4::AdtsVersion::Mpeg2);
  }
  for (auto tag : {mp4::Tag::Title, mp4::Tag::Genre}) (void)r->GetTag(tag);
}

// The baseline for the table. Its rows are written against these values, such as the two samples
// of 3 bytes: an `stts` covering one sample or three is a fault because the intact file has two.
// If this test fails, look here before reading failures in the others.
TEST(BadInput, IntactFixtureReads) {
  auto r = mp4::Reader::OpenMemory(Build({}));
  ASSERT_TRUE(r.ok()) << r.error().what;
  ASSERT_EQ(r->TrackCount(), 1u);
  const auto& t = r->Track(0);
  EXPECT_EQ(t.sampleTableError, "");
  EXPECT_EQ(t.sampleCount, 2u);
  EXPECT_EQ(t.decoderConfig, (Bytes{0x15, 0x88}));
  EXPECT_EQ(r->ReadSample(1, 2)->bytes, (Bytes{4, 5, 6}));
  EXPECT_EQ(r->GetTag(mp4::Tag::Title), "Titl");
}

// The fragment's run adds its two samples after the two the movie lists, at the offsets and
// times it gives; the track's duration covers them.
TEST(BadInput, FragmentFixtureAddsItsSamples) {
  // Takes the bytes from the table instead of repeating them, so this test and the fault test see
  // the same fragment. There the row expects Modify to refuse the file; here the reader's view of
  // it is checked.
  const auto& c = *std::find_if(std::begin(kCases), std::end(kCases), [](const Case& k) {
    return std::string(k.fault) == "fragment of two samples";
  });
  Fixture f;
  f[c.part] = c.bytes;
  auto r = mp4::Reader::OpenMemory(Build(f));
  ASSERT_TRUE(r.ok()) << r.error().what;
  const auto& t = r->Track(0);
  EXPECT_EQ(t.sampleTableError, "");
  ASSERT_EQ(t.sampleCount, 4u);
  // Four samples of 1024 units: two from the movie and two from the run.
  EXPECT_EQ(t.duration, 4096u);
  // The run points back at the data of sample 1, so samples 3 and 4 must repeat the bytes of 1 and
  // 2. That shows the negative offset was applied from the start of the `moof`.
  EXPECT_EQ(r->ReadSample(1, 3)->bytes, (Bytes{1, 2, 3}));
  EXPECT_EQ(r->ReadSample(1, 4)->bytes, (Bytes{4, 5, 6}));
  // Three samples come before it: 3 x 1024 = 3072.
  EXPECT_EQ(*r->SampleTime(1, 4), 3072u);
  // Sample 3 runs from 2048 up to 3072, so a time inside it, not just its start, must find it.
  EXPECT_EQ(r->SampleIdFromTime(1, 2500), 3u);
}

// A `sinf` among the sample entry's boxes marks it protected; the intact entry is not.
TEST(BadInput, ProtectionInformationMarksTheSampleEntry) {
  for (const bool withSinf : {false, true}) {
    SCOPED_TRACE(withSinf);
    Fixture f;
    // Storing a part replaces the fixture's own bytes, so the intact `esds` is put back in front
    // of the `sinf`. Without it the decoder configuration expected below would be gone.
    if (withSinf) f[Part::Esds] = Cat({mp4_test::kEsds, Box("sinf", Box("frma", {'m', 'p', '4', 'a'}))});
    auto r = mp4::Reader::OpenMemory(Build(f));
    ASSERT_TRUE(r.ok()) << r.error().what;
    EXPECT_EQ(r->Track(0).protectedEntry, withSinf);
    EXPECT_TRUE(r->Track(0).decoderConfig.has_value());
  }
}

// Builds one file per row, walks it, checks that the named thing fails while the rest still reads,
// then tries the operations that rewrite a file. A failed ASSERT leaves the whole test, so the
// rows after it are not run; the EXPECT checks let the loop go on.
TEST(BadInput, EachFaultFailsOnlyWhatItDamages) {
  mp4_test::TempDir dir;
  // When the variable is not set this is null and no corpus is written; the checks are the same
  // either way.
  const char* corpus = std::getenv("MP4_WRITE_CORPUS");  // refreshes fuzz/corpus/mp4_read
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fault);
    Fixture f;
    f[c.part] = c.bytes;
    const Bytes file = Build(f);
    if (corpus) {
      std::string name = c.fault;
      // Every character but letters and digits becomes a dash, so "stz2 field size not 4, 8 or 16"
      // is saved as "stz2-field-size-not-4--8-or-16.mp4". The cast is needed because isalnum is
      // undefined for negative char values.
      for (char& ch : name)
        if (!std::isalnum(static_cast<uint8_t>(ch))) ch = '-';
      mp4_test::WriteFileBytes(std::string(corpus) + "/" + name + ".mp4", file);
    }
    // Runs ahead of the assertions so that every row reached is walked, including those that then
    // stop at the open.
    WalkEverything(file);
    auto r = mp4::Reader::OpenMemory(file);
    // The error must be Invalid, not merely some failure. The `continue` also skips the rewriting
    // operations below, which are tried on files that open.
    if (c.expect == Expect::OpenFails) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().kind, mp4::ErrorKind::Invalid) << r.error().what;
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error().what;
    ASSERT_EQ(r->TrackCount(), 1u);
    const auto& t = r->Track(0);
    // Compares two booleans, so it works both ways: the error text must be present for
    // TrackUnreadable and empty for all other outcomes. A fault that leaks into the sample table
    // of, say, a NoTitle row is caught here.
    EXPECT_EQ(t.sampleTableError.empty(), c.expect != Expect::TrackUnreadable) << t.sampleTableError;
    EXPECT_TRUE(t.edits.empty());  // none of the faults leaves an edit list that reads
    // Read once for all outcomes. Sample 1 is listed by the movie itself, so a bad fragment must
    // not affect it.
    auto sample = r->ReadSample(t.id, 1);
    switch (c.expect) {
      case Expect::TrackUnreadable: EXPECT_FALSE(sample.ok()); break;
      // The chunk offset here is 0x7F000000, a well-formed number that lies beyond the file, so
      // the table is accepted and the read fails. The `co64` row with an offset of 2^64 - 2
      // differs: adding the 3 bytes of a sample wraps to 1, and that row expects the track itself
      // to be unreadable.
      case Expect::SampleTruncated:
        ASSERT_FALSE(sample.ok());
        EXPECT_EQ(sample.error().kind, mp4::ErrorKind::Truncated);
        break;
      // A broken `esds` costs the configuration and leaves the object type at 0, but the samples
      // are located without it and must still read.
      case Expect::NoConfig:
        EXPECT_FALSE(t.decoderConfig.has_value());
        EXPECT_EQ(t.objectType, 0);
        EXPECT_TRUE(sample.ok());
        break;
      case Expect::NoTitle:
        EXPECT_EQ(r->GetTag(mp4::Tag::Title), std::nullopt);
        EXPECT_TRUE(sample.ok());
        break;
      // The whole run is dropped, not just its bad entries, so the count stays at the movie's two.
      // The reason goes to fragmentError, while sampleTableError has already been required to be
      // empty above.
      case Expect::FragmentDropped:
        EXPECT_TRUE(sample.ok());
        EXPECT_EQ(t.sampleCount, 2u);
        EXPECT_NE(t.fragmentError, "");
        break;
      // ModifyFails and Readable arrive here: to a reader both look intact, title included.
      default:
        EXPECT_TRUE(sample.ok());
        EXPECT_EQ(r->GetTag(mp4::Tag::Title), "Titl");
        break;
    }
    // Whole-file operations either work or leave the file as it was.
    const std::string path = dir.Path("case.mp4");
    // The file is written afresh before each of the three operations, because one that succeeds
    // may have changed it, and the comparison with `file` would then say nothing about the next.
    mp4_test::WriteFileBytes(path, file);
    auto w = mp4::Writer::Modify(path);
    if (c.expect == Expect::ModifyFails) {
      EXPECT_FALSE(w.ok());
      EXPECT_EQ(mp4_test::ReadFileBytes(path), file);
    } else if (w.ok()) {
      // For the remaining rows Modify may accept or refuse. If it accepts, closing without any
      // edit must succeed and leave a file that opens.
      EXPECT_TRUE(w->Close().ok());
      EXPECT_TRUE(mp4::Reader::Open(path).ok());
    }
    mp4_test::WriteFileBytes(path, file);
    // Either result is allowed; what is checked is that a failure leaves every byte in place. The
    // same holds for MakeIsmaCompliant below.
    if (!mp4::Optimize(path).ok()) {
      EXPECT_EQ(mp4_test::ReadFileBytes(path), file);
    }
    mp4_test::WriteFileBytes(path, file);
    if (!mp4::MakeIsmaCompliant(path, true).ok()) {
      EXPECT_EQ(mp4_test::ReadFileBytes(path), file);
    }
  }
}

// The dump of a file this library writes: a golden text (times are left out, so it is stable).
TEST(Dump, WrittenFileGolden) {
  mp4_test::TempDir dir;
  const std::string path = dir.Path("golden.mp4");
  {
    // The inner block destroys the writer before the dump opens the file, and Close has to succeed
    // first.
    auto w = mp4::Writer::Create(path);
    ASSERT_TRUE(w.ok());
    // Differs from the track's 48000 on purpose of the golden values: the track lasts 3 x 1024 =
    // 3072 units, which becomes 3072 x 90000 / 48000 = 5760 in `mvhd` and `tkhd`, while `mdhd`
    // keeps 3072.
    ASSERT_TRUE(w->SetMovieTimeScale(90000).ok());
    auto id = w->AddAudioTrack(48000);
    ASSERT_TRUE(w->SetTrackEsConfiguration(*id, mp4::AacConfigLc(48000, 2)).ok());
    w->SetAudioProfileLevel(0x0F);
    // Samples of 10, 11 and 12 bytes, so the total and the largest can be told apart: 33 bytes
    // give an `mdat` of 8 + 33 = 41, and 12 appears as the `esds` buffer. The bit rate follows
    // too: 264 bits over 3072 / 48000 = 0.064 seconds is 4125.
    for (int i = 0; i < 3; ++i)
      ASSERT_TRUE(w->WriteSample(*id, Bytes(10 + i, static_cast<uint8_t>(i)), 1024).ok());
    w->SetTag(mp4::Tag::Title, "Golden");
    ASSERT_TRUE(w->Close().ok());
  }
  std::ostringstream dump;
  ASSERT_TRUE(mp4::DumpBoxes(path, dump).ok());
  // Offsets are absolute, so a box that changes size moves every later "@" and enlarges each
  // parent. The brand "M4A " ends in a space that belongs to the expected text; an editor that
  // strips trailing blanks breaks the match.
  EXPECT_EQ(dump.str(), R"(ftyp @0 size 28 major=mp42 minor=0 compatible=mp42,isom,M4A 
free @28 size 8
mdat @36 size 41
moov @77 size 676
  mvhd @85 size 108 v0 timescale=90000 duration=5760 next_track_id=2
  iods @193 size 21 tag=16 od=ff scene=ff audio=0f visual=ff graphics=ff descriptors=
  trak @214 size 448
    tkhd @222 size 92 v0 flags=3 track_id=1 duration=5760 width=0 height=0
    mdia @314 size 348
      mdhd @322 size 32 v0 timescale=48000 duration=3072
      hdlr @354 size 45 handler=soun
      minf @399 size 263
        smhd @407 size 16
        dinf @423 size 36
          dref @431 size 28 entries=1
            url  @447 size 12
        stbl @459 size 203
          stsd @467 size 91 entries=1
            mp4a @483 size 75 channels=2 rate=48000
              esds @519 size 39 es_id=0 object_type=0x40 stream_type=5 buffer=12 max_bitrate=4125 avg_bitrate=4125 config=1190
          stts @558 size 24 entries=1 samples=3 duration=3072
          stsc @582 size 28 entries=1
          stco @610 size 20 chunks=1 first=44 last=44
          stsz @630 size 32 samples=3 bytes=33 largest=12
  udta @662 size 91
    meta @670 size 83
      hdlr @682 size 33 handler=mdir
      ilst @715 size 38
        ©nam @723 size 30
          data @731 size 22 type=1 value="Golden"
)");
  // Cut anywhere, the dump reports the damage instead of failing.
  auto bytes = mp4_test::ReadFileBytes(path);
  // The cuts fall in three different places: inside the first 8-byte box header, inside `mvhd`
  // (bytes 85 to 192), and inside the title's text, 3 bytes before the end of the 753-byte file.
  for (size_t cut : {static_cast<size_t>(5), static_cast<size_t>(100), bytes.size() - 3}) {
    std::ostringstream partial;
    mp4::DumpBoxes(std::span<const uint8_t>(bytes.data(), cut), partial);
    // "!!" is how the dump marks damage. The golden text above has none, so finding it here means
    // that the cut was noticed.
    EXPECT_NE(partial.str().find("!!"), std::string::npos) << partial.str();
  }
}

}  // namespace
