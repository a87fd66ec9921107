// Layouts real files have, as byte fixtures (and a QuickTime file from ffmpeg): each reads as the
// plain file does, and survives Optimize with the same samples.
#include <gtest/gtest.h>

#include <algorithm>

#include "mp4/mp4.h"
#include "mp4/reader_impl.h"
#include "tests/mp4/fixture_file.h"
#include "tests/common/oracle_tools.h"

namespace {

using mp4_test::Box;
using mp4_test::Build;
using mp4_test::Bytes;
using mp4_test::Cat;
using mp4_test::Fixture;
using mp4_test::Part;

// A name for the trace and the pieces of the plain file to replace; whatever is not listed keeps
// its default from Build.
struct Layout {
  const char* name;
  std::vector<std::pair<Part, Bytes>> parts;
};

// The ES descriptor of the plain fixture, for entries that carry it elsewhere.
const Bytes& Esds() { return mp4_test::kEsds; }

// The same two samples are described in another way each time, so pieces that depend on each other
// change together: a 16-byte mdat header puts the data at 20 + 16 = 36, hence the new chunk
// offset. The timing checks below pick the ctts entry by its position, 7, so a layout added before
// it shifts that index.
const Layout kLayouts[] = {
    {"mdat with a 64-bit size",
     {{Part::Mdat, {0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0, 0, 0, 0, 0, 0, 22, 1, 2, 3, 4, 5, 6}},
      {Part::Stco, {0, 0, 0, 20, 's', 't', 'c', 'o', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 36}}}},
    {"free, skip, wide, uuid and unknown boxes everywhere",
     {{Part::TopLevelBeforeMoov, Cat({Box("free", {0, 0}), Box("skip", {}), Box("wide", {}),
                                      Box("uuid", Cat({Bytes(16, 0xAB), {1, 2, 3}})), Box("zzzz", {9})})},
      {Part::MoovExtra, Cat({Box("free", {}), Box("uuid", Bytes(16, 0xCD)), Box("abcd", {1})})},
      {Part::TrakExtra, Box("qqqq", {1, 2})},
      {Part::StblExtra, Cat({Box("sdtp", {0, 0, 0, 0, 0, 0}), Box("free", {})})},
      {Part::TopLevelExtra, Box("skip", {7, 7})}}},
    {"stz2 with 8-bit sizes",
     {{Part::Stsz, {0, 0, 0, 22, 's', 't', 'z', '2', 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 2, 3, 3}}}},
    {"stz2 with 4-bit sizes",
     {{Part::Stsz, {0, 0, 0, 21, 's', 't', 'z', '2', 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 2, 0x33}}}},
    {"constant-size stsz",
     {{Part::Stsz, {0, 0, 0, 20, 's', 't', 's', 'z', 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 2}}}},
    {"co64 chunk offsets",
     {{Part::Stco, {0, 0, 0, 24, 'c', 'o', '6', '4', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 28}}}},
    {"one chunk per sample",
     {{Part::Stsc,
       {0, 0, 0, 28, 's', 't', 's', 'c', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {Part::Stco, {0, 0, 0, 24, 's', 't', 'c', 'o', 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 28, 0, 0, 0, 31}}}},
    {"ctts and stss",
     {{Part::StblExtra,
       Cat({{0, 0, 0, 24, 'c', 't', 't', 's', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 5},
            {0, 0, 0, 20, 's', 't', 's', 's', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}})}}},
    {"two sample descriptions, one per chunk",
     {{Part::Stsd,
       Box("stsd",
           Cat({{0, 0, 0, 0, 0, 0, 0, 2}, mp4_test::AudioEntry(Esds()), mp4_test::AudioEntry(Esds())}))},
      {Part::Stsc, {0, 0, 0, 40, 's', 't', 's', 'c', 0, 0, 0, 0, 0, 0,
                    0, 2, 0, 0,  0,   1,   0,   0,   0, 1, 0, 0, 0, 1,  // chunk 1: one sample, description 1
                    0, 0, 0, 2,  0,   0,   0,   1,   0, 0, 0, 2}},      // chunk 2: one sample, description 2
      {Part::Stco, {0, 0, 0, 24, 's', 't', 'c', 'o', 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 28, 0, 0, 0, 31}}}},
    {"esds inside a QuickTime wave box",
     {{Part::SampleEntry,
       mp4_test::AudioEntry(
           Box("wave", Cat({Box("frma", {'m', 'p', '4', 'a'}), Esds(), {0, 0, 0, 8, 0, 0, 0, 0}})))}}},
    {"QuickTime meta without version and flags",
     {{Part::Udta,
       Box("udta", Box("meta", Cat({Box("hdlr", Cat({Bytes(8, 0), {'m', 'd', 'i', 'r'}, Bytes(13, 0)})),
                                    Box("ilst", mp4_test::kTitle)})))}}},
};

// The sample description each sample uses, from the chunk table.
std::vector<uint32_t> DescriptionOfEachSample(const mp4::Reader& r) {
  std::vector<uint32_t> d;
  // One value per sample makes the result independent of how samples are grouped into chunks, so
  // it can be compared after Optimize has written them anew. Two chunks of one sample each, with
  // descriptions a and b, give a, b.
  for (const auto& c : mp4::ReaderAccess::Of(r).tables[0].chunks())
    d.insert(d.end(), c.sampleCount, c.descriptionIndex);
  return d;
}

void ExpectLikeThePlainFile(const mp4::Reader& r) {
  ASSERT_EQ(r.TrackCount(), 1u);
  const auto& t = r.Track(0);
  // Checked ahead of the counts, so that a sample table the reader could not use is reported with
  // its own message.
  EXPECT_EQ(t.sampleTableError, "");
  EXPECT_EQ(t.timeScale, 8000u);
  EXPECT_EQ(t.objectType, 0x40);
  EXPECT_EQ(t.decoderConfig, (Bytes{0x15, 0x88}));
  EXPECT_EQ(t.averageBitRate, 24000u);
  // Asserted, since the lines below read samples 1 and 2.
  ASSERT_EQ(t.sampleCount, 2u);
  EXPECT_EQ(r.ReadSample(t.id, 1)->bytes, (Bytes{1, 2, 3}));
  EXPECT_EQ(r.ReadSample(t.id, 2)->bytes, (Bytes{4, 5, 6}));
  EXPECT_EQ(r.SampleTime(t.id, 2).value(), 1024u);
  EXPECT_EQ(r.GetTag(mp4::Tag::Title), "Titl");
}

TEST(Layouts, EachReadsAsThePlainFileAndSurvivesOptimize) {
  mp4_test::TempDir dir;
  for (const auto& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    // A fresh fixture for each layout, so that one layout's replacements do not carry over to the
    // next.
    Fixture f;
    for (const auto& [part, bytes] : layout.parts) f[part] = bytes;
    const Bytes file = Build(f);
    // The layout is first read from memory as built; only then does it go to disk, where Optimize
    // rewrites it in place. A failure up to that point has nothing to do with Optimize.
    auto r = mp4::Reader::OpenMemory(file);
    ASSERT_TRUE(r.ok()) << r.error().what;
    ExpectLikeThePlainFile(*r);
    // The plain-file checks do not look at descriptions, so these are recorded here and compared
    // after the rewrite.
    const auto descriptions = DescriptionOfEachSample(*r);
    const std::string path = dir.Path("layout.mp4");
    mp4_test::WriteFileBytes(path, file);
    auto optimized = mp4::Optimize(path);
    ASSERT_TRUE(optimized.ok()) << optimized.error().what;
    auto again = mp4::Reader::Open(path);
    ASSERT_TRUE(again.ok()) << again.error().what;
    ExpectLikeThePlainFile(*again);
    EXPECT_EQ(DescriptionOfEachSample(*again), descriptions);
  }
  // The details the plain file does not have.
  Fixture timing;
  for (const auto& [part, bytes] : kLayouts[7].parts) timing[part] = bytes;
  auto r = mp4::Reader::OpenMemory(Build(timing));
  ASSERT_TRUE(r.ok());
  // One ctts run gives both samples the offset 5, and stss lists sample 1 alone, so sample 2 is no
  // sync sample. Track id 1 comes from the fixture's tkhd.
  EXPECT_EQ(r->SampleAt(1, 2)->renderingOffset, 5);
  EXPECT_TRUE(r->SampleAt(1, 1)->isSync);
  EXPECT_FALSE(r->SampleAt(1, 2)->isSync);
}

// Boxes kept beside the movie are copied in pieces: one larger than a piece, its bytes all
// different from their neighbours', comes through whole and in order.
TEST(Layouts, LargeBoxBesideTheMovieSurvivesOptimize) {
  mp4_test::TempDir dir;
  Bytes body(16, 0xEF);  // uuid user type
  // About 2.5 MiB, with 3 bytes more so that the box is no multiple of a power-of-two piece. The
  // pattern repeats every 251 bytes, which fits no such piece evenly, so neighbouring pieces that
  // were swapped or repeated would break it.
  for (uint32_t i = 0; i < (5u << 19) + 3; ++i) body.push_back(static_cast<uint8_t>(i * 7 % 251));
  const Bytes large = Box("uuid", body);
  Fixture f;
  // Build puts this box after the movie, outside everything the sample tables describe.
  f[Part::TopLevelExtra] = large;
  const std::string path = dir.Path("large.mp4");
  mp4_test::WriteFileBytes(path, Build(f));
  auto optimized = mp4::Optimize(path);
  ASSERT_TRUE(optimized.ok()) << optimized.error().what;
  const Bytes file = mp4_test::ReadFileBytes(path);
  // Searching for the whole box, header included, shows that its bytes still lie together and in
  // order, wherever Optimize put them.
  EXPECT_NE(std::search(file.begin(), file.end(), large.begin(), large.end()), file.end());
  auto r = mp4::Reader::Open(path);
  ASSERT_TRUE(r.ok()) << r.error().what;
  ExpectLikeThePlainFile(*r);
}

TEST(Layouts, QuickTimeFileFromFfmpeg) {
  mp4_test::TempDir dir;
  const std::string path = dir.Path("audio.mov");
  mp4_test::MakeAacFile(path, 0.5, 44100, 1, "-f mov");
  auto r = mp4::Reader::Open(path);
  ASSERT_TRUE(r.ok()) << r.error().what;
  ASSERT_EQ(r->TrackCount(), 1u);
  const auto& t = r->Track(0);
  EXPECT_EQ(t.type, mp4::FourCC("soun"));
  EXPECT_EQ(t.objectType, 0x40);
  ASSERT_TRUE(t.decoderConfig.has_value());
  auto packets = mp4_test::ProbePackets(path, 0);
  // The counts must agree before the loop, which takes the packet list as its reference: sample
  // ids count from 1, the list from 0.
  ASSERT_EQ(t.sampleCount, packets.size());
  for (uint32_t id = 1; id <= t.sampleCount; ++id)
    EXPECT_EQ(r->ReadSample(t.id, id)->bytes.size(), static_cast<size_t>(packets[id - 1].size));
}

}  // namespace
