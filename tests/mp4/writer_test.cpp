// The writer: new files and files modified in place, read back by ffprobe, mp4box, faad and us.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "mp4/mp4.h"
#include "mp4/reader_impl.h"
#include "mp4/table_writer.h"
#include "platform/last_error.h"
#include "tests/common/oracle_tools.h"

namespace {

using mp4::FourCC;
using mp4_test::TempDir;

// Passed from AacSamples to AddAac. The sample durations count in units of `rate`, so the track
// that receives them must be created with that same time scale or it would play at another speed.
struct SourceSamples {
  uint32_t rate = 0;
  // Built from the rate and channel count asked for, not copied from the source track. The first
  // test compares it with what the reader returns for the new file.
  std::vector<uint8_t> config;
  std::vector<mp4::Sample> samples;
};

// The AAC access units of an ffmpeg-made file, to be written again.
SourceSamples AacSamples(const TempDir& dir, double seconds, int rate, int channels) {
  // The name holds only the rate (44100 gives `source-44100.m4a`), so a second call with the same
  // folder and rate names the same file.
  std::string path = dir.Path("source-" + std::to_string(rate) + ".m4a");
  mp4_test::MakeAacFile(path, seconds, rate, channels);
  SourceSamples s;
  auto r = mp4::Reader::Open(path);
  EXPECT_TRUE(r.ok());
  // ASSERT cannot be used in a function that returns a value. A failed open is therefore recorded
  // by the EXPECT above, and the caller gets an empty list.
  if (!r.ok()) return s;
  const auto& t = r->Track(0);
  s.rate = t.timeScale;
  s.config = mp4::AacConfigLc(static_cast<uint32_t>(rate), static_cast<uint8_t>(channels));
  // Sample ids count from 1, so the last one is `sampleCount` itself. The result is dereferenced
  // unchecked: every sample of the source has to be readable.
  for (uint32_t id = 1; id <= t.sampleCount; ++id) s.samples.push_back(*r->ReadSample(t.id, id));
  return s;
}

// Adds an AAC track with the given samples the way the exporter does.
uint32_t AddAac(mp4::Writer& w, const SourceSamples& src) {
  // The track takes the source's time scale, which lets the durations below be passed on without
  // conversion. The first test reads 0x40 back as the track's object type.
  auto id = w.AddAudioTrack(src.rate, 0x40);
  EXPECT_TRUE(id.ok());
  EXPECT_TRUE(w.SetTrackEsConfiguration(*id, src.config).ok());
  // The count already includes the track just added, so 1 means that it is the first audio track.
  // In a file that had audio before, the count is 2 and the movie's profile level is left as it
  // was.
  if (w.TrackCount(FourCC("soun")) == 1) w.SetAudioProfileLevel(0x0F);
  for (const auto& s : src.samples) {
    // Each access unit is written with rendering offset 0 and as a sync sample. A failed write is
    // recorded, but the loop goes on with the next one.
    auto r = w.WriteSample(*id, s.bytes, s.duration, 0, true);
    EXPECT_TRUE(r.ok()) << r.error().what;
  }
  return *id;
}

void ExpectCleanForOracles(const std::string& path) {
  EXPECT_EQ(mp4_test::ProbeWarnings(path), "");
  auto view = mp4_test::Mp4boxParse(path);
  if (view.available) {
    // The text after `<<` is evaluated only when the check fails, so `front()` is not called on an
    // empty list.
    EXPECT_TRUE(view.problems.empty()) << view.problems.front();
  }
}

TEST(Writer, NewAacFileReadsBackInEveryTool) {
  TempDir dir;
  SourceSamples src = AacSamples(dir, 1.0, 44100, 2);
  ASSERT_FALSE(src.samples.empty());
  std::string path = dir.Path("new.mp4");
  {
    // The inner scope destroys the writer before the file is opened for reading, so what follows
    // sees only what reached the disk.
    auto w = mp4::Writer::Create(path);
    ASSERT_TRUE(w.ok()) << w.error().what;
    // 90000 differs from the track's 44100, so a mix-up of movie and media units would show in the
    // checks below.
    ASSERT_TRUE(w->SetMovieTimeScale(90000).ok());
    AddAac(*w, src);
    w->SetTag(mp4::Tag::Title, "Title \xC3\xA9");
    w->SetTag(mp4::Tag::Artist, "Artist");
    w->SetTag(mp4::Tag::Album, "Album");
    w->SetTag(mp4::Tag::Genre, "Genre");
    w->SetTag(mp4::Tag::Year, "2024");
    w->SetTag(mp4::Tag::Tool, "Quarn AAC Codec 1.2.3.4");
    auto closed = w->Close();
    ASSERT_TRUE(closed.ok()) << closed.error().what;
  }

  auto r = mp4::Reader::Open(path);
  ASSERT_TRUE(r.ok()) << r.error().what;
  EXPECT_EQ(r->MovieTimeScale(), 90000u);
  ASSERT_EQ(r->TrackCount(), 1u);
  const auto& t = r->Track(0);
  EXPECT_EQ(t.type, FourCC("soun"));
  EXPECT_EQ(t.timeScale, 44100u);
  EXPECT_EQ(t.objectType, 0x40);
  EXPECT_EQ(t.decoderConfig, src.config);
  ASSERT_EQ(t.sampleCount, src.samples.size());
  // Totals taken from the samples read back, against which the figures the writer derived for the
  // track are checked.
  uint64_t bytes = 0, duration = 0;
  uint32_t largest = 0;
  for (uint32_t id = 1; id <= t.sampleCount; ++id) {
    auto s = r->ReadSample(t.id, id);
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->bytes, src.samples[id - 1].bytes);
    EXPECT_EQ(s->duration, src.samples[id - 1].duration);
    bytes += s->bytes.size();
    duration += s->duration;
    largest = std::max<uint32_t>(largest, static_cast<uint32_t>(s->bytes.size()));
  }
  EXPECT_EQ(t.duration, duration);
  // Bits divided by seconds, multiplied out first and then cut to a whole number. For 16000 bytes
  // over 44032 units: 16000 * 8 * 44100 / 44032 = 128197. The product is already 5644800000, past
  // 32 bits, which is why the totals are 64-bit.
  EXPECT_EQ(t.averageBitRate, static_cast<uint32_t>(bytes * 8 * 44100 / duration));
  // Only a lower bound is checked: the peak can never be below the average, and the way it is
  // measured is left open.
  EXPECT_GE(t.maxBitRate, t.averageBitRate);
  EXPECT_EQ(t.bufferSize, largest);
  EXPECT_EQ(r->GetTag(mp4::Tag::Title), "Title \xC3\xA9");
  EXPECT_EQ(r->GetTag(mp4::Tag::Tool), "Quarn AAC Codec 1.2.3.4");
  ExpectCleanForOracles(path);
  auto packets = mp4_test::ProbePackets(path, 0);
  ASSERT_EQ(packets.size(), src.samples.size());
  for (size_t i = 0; i < packets.size(); ++i) {
    EXPECT_EQ(packets[i].size, static_cast<int64_t>(src.samples[i].bytes.size()));
    EXPECT_EQ(packets[i].duration, static_cast<int64_t>(src.samples[i].duration));
  }
  // ffprobe has its own names for some tags: the year comes back as `date` and the tool as
  // `encoder`.
  auto tags = mp4_test::ProbeTags(path);
  EXPECT_EQ(tags["title"], "Title \xC3\xA9");
  EXPECT_EQ(tags["artist"], "Artist");
  EXPECT_EQ(tags["album"], "Album");
  EXPECT_EQ(tags["genre"], "Genre");
  EXPECT_EQ(tags["date"], "2024");
  EXPECT_EQ(tags["encoder"], "Quarn AAC Codec 1.2.3.4");
  mp4_test::FaadDecode(path, dir.Path("new.wav"));
  auto view = mp4_test::Mp4boxParse(path);
  // Only checks that need mp4box's view follow, so the others have run even where the tool is not
  // there.
  MP4BOX_OR_SKIP(view);
  ASSERT_EQ(view.tracks.size(), 1u);
  // The codec text combines the object type 0x40 with the audio object type 2 (AAC LC) from the
  // decoder configuration.
  EXPECT_EQ(view.tracks[0],
            "id=1 samples=" + std::to_string(src.samples.size()) + " timescale=44100 codec=mp4a.40.2");
  EXPECT_TRUE(view.HasBox("moov/iods"));
}

// A track's edit presents part of its media (ffprobe's stream length becomes the edit's, the
// track header's too) while the sample tables stay whole; a free-form item set twice is there
// once, with the later text, beside the other tags.
TEST(Writer, TrackEditAndFreeformItem) {
  TempDir dir;
  SourceSamples src = AacSamples(dir, 1.0, 44100, 2);
  ASSERT_GT(src.samples.size(), 4u);
  const std::string path = dir.Path("edited.mp4");
  {
    auto w = mp4::Writer::Create(path);
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE(w->SetMovieTimeScale(90000).ok());
    const uint32_t id = AddAac(*w, src);
    // Start and length are in the track's own units. The edit runs from 1024 to 31024, inside the
    // roughly 44100 units that one second of media gives.
    ASSERT_TRUE(w->SetTrackEdit(id, 1024, 30000).ok());
    // `id + 1` names no track, and the refused call must leave the edit just set as it is.
    EXPECT_FALSE(w->SetTrackEdit(id + 1, 0, 1).ok());
    w->SetTag(mp4::Tag::Title, "Edited");
    // An item is identified by both of its names. The second call replaces this text, while the
    // third, with another first name, makes a separate item.
    w->SetFreeformTag("com.apple.iTunes", "iTunSMPB", "first");
    w->SetFreeformTag("com.apple.iTunes", "iTunSMPB", " 00000000 00000400");
    w->SetFreeformTag("com.example", "iTunSMPB", "other");
    ASSERT_TRUE(w->Close().ok());
  }
  auto r = mp4::Reader::Open(path);
  ASSERT_TRUE(r.ok());
  const auto& t = r->Track(0);
  ASSERT_EQ(t.sampleCount, src.samples.size());
  uint64_t duration = 0;
  for (const auto& s : src.samples) duration += s.duration;
  // The media duration stays the full sum of the samples, while the movie's follows the edit:
  // 30000 * 90000 / 44100 = 61224.49, which becomes 61225.
  EXPECT_EQ(t.duration, duration);
  EXPECT_EQ(r->MovieDuration(), 61225u);  // 30000 units at 44100, in 90000, rounded up
  EXPECT_EQ(r->GetTag(mp4::Tag::Title), "Edited");
  // The reader hands both back as stored.
  ASSERT_EQ(t.edits.size(), 1u);
  // The two fields use different units: the duration is in the movie's 90000, the media time in
  // the track's 44100.
  EXPECT_EQ(t.edits[0].duration, 61225u);
  EXPECT_EQ(t.edits[0].mediaTime, 1024);
  EXPECT_EQ(t.edits[0].rate, 1);
  EXPECT_EQ(r->GetFreeformTag("com.apple.iTunes", "iTunSMPB"), " 00000000 00000400");
  EXPECT_EQ(r->GetFreeformTag("com.example", "iTunSMPB"), "other");
  EXPECT_EQ(r->GetFreeformTag("com.apple.iTunes", "other"), std::nullopt);
  auto stream = mp4_test::ProbeStream(path, 0);
  // 61225 movie units are 30000.25 track units, so rounding up when storing keeps the 30000 asked
  // for. Rounding down to 61224 would give 29999.76.
  EXPECT_EQ(stream["duration_ts"], "30000");
  auto atoms = mp4_test::MustRun("AtomicParsley " + mp4_test::Quote(path) + " -t");
  // The second space after the colon belongs to the value, which shows that its leading blank was
  // kept. The line break shows that nothing follows the text.
  EXPECT_NE(atoms.find("[com.apple.iTunes;iTunSMPB] contains:  00000000 00000400\n"), std::string::npos)
      << atoms;
  EXPECT_EQ(atoms.find("first"), std::string::npos) << atoms;
  EXPECT_NE(atoms.find("[com.example;iTunSMPB] contains: other"), std::string::npos) << atoms;
  ExpectCleanForOracles(path);
  auto view = mp4_test::Mp4boxParse(path);
  MP4BOX_OR_SKIP(view);
  EXPECT_TRUE(view.HasBox("moov/trak/edts/elst"));
}

// Empty samples, zero durations, rendering offsets and non-sync samples are stored as given.
TEST(Writer, UnusualSamplesAreKeptExactly) {
  TempDir dir;
  std::string path = dir.Path("odd.mp4");
  // The rows start at 0, 1024, 1024, 2048, 3072 and 3072, and the last one ends at 5120. Two rows
  // share a start with the row after them because they last 0 units.
  struct In {
    std::vector<uint8_t> bytes;
    uint32_t duration;
    int64_t offset;
    bool sync;
  } in[] = {
      {{1, 2, 3}, 1024, 0, true}, {{}, 0, 0, true},      {{4}, 1024, 512, false},
      {{}, 1024, -256, true},     {{5, 6}, 0, 0, false}, {{7}, 2048, 0, true},
  };
  {
    auto w = mp4::Writer::Create(path);
    ASSERT_TRUE(w.ok());
    auto id = w->AddAudioTrack(48000);
    ASSERT_TRUE(id.ok());
    ASSERT_TRUE(w->SetTrackEsConfiguration(*id, mp4::AacConfigLc(48000, 1)).ok());
    for (const auto& s : in) ASSERT_TRUE(w->WriteSample(*id, s.bytes, s.duration, s.offset, s.sync).ok());
    // 1 << 32 is one more than a 32-bit duration can hold. This refused write and the next must
    // add no sample, which the sample count checked after reopening confirms.
    EXPECT_FALSE(w->WriteSample(*id, {}, static_cast<uint64_t>(1) << 32).ok()) << "duration past 32 bits";
    EXPECT_FALSE(w->WriteSample(*id + 1, {}, 1).ok()) << "unknown track";
    ASSERT_TRUE(w->Close().ok());
    EXPECT_FALSE(w->WriteSample(*id, {}, 1).ok()) << "after Close";
  }
  auto r = mp4::Reader::Open(path);
  ASSERT_TRUE(r.ok()) << r.error().what;
  const auto& t = r->Track(0);
  ASSERT_EQ(t.sampleCount, std::size(in));
  uint64_t time = 0;
  for (uint32_t id = 1; id <= t.sampleCount; ++id) {
    auto s = r->ReadSample(t.id, id);
    ASSERT_TRUE(s.ok());
    const auto& e = in[id - 1];
    EXPECT_EQ(s->bytes, e.bytes) << id;
    EXPECT_EQ(s->duration, e.duration) << id;
    EXPECT_EQ(s->renderingOffset, e.offset) << id;
    EXPECT_EQ(s->isSync, e.sync) << id;
    // The start is the sum of the durations before this sample. The rendering offset plays no part
    // in it, so the -256 of sample 4 leaves its start at 2048.
    EXPECT_EQ(s->startTime, time) << id;
    time += e.duration;
  }
  // The time of the zero-duration sample 2 belongs to sample 3, which starts there too.
  EXPECT_EQ(r->SampleIdFromTime(t.id, 1024), 3u);
  // 5119 is the last unit of sample 6, which covers 3072 to 5119. One unit later the track is over
  // and the answer is 0, which is no sample's id because ids start at 1.
  EXPECT_EQ(r->SampleIdFromTime(t.id, 3072 + 2047), 6u);
  EXPECT_EQ(r->SampleIdFromTime(t.id, 3072 + 2048), 0u);

  // ffprobe must list the empty samples too: six packets, two of them with size 0.
  auto packets = mp4_test::ProbePackets(path, 0);
  ASSERT_EQ(packets.size(), std::size(in));
  for (size_t i = 0; i < packets.size(); ++i)
    EXPECT_EQ(packets[i].size, static_cast<int64_t>(in[i].bytes.size())) << i;
  auto view = mp4_test::Mp4boxParse(path);
  MP4BOX_OR_SKIP(view);
  EXPECT_TRUE(view.problems.empty()) << view.problems.front();
  // `ctts` is there because samples 3 and 4 have rendering offsets, and `stss` because samples 3
  // and 5 are not sync samples. A track without such samples needs neither box.
  EXPECT_TRUE(view.HasBox("moov/trak/mdia/minf/stbl/ctts"));
  EXPECT_TRUE(view.HasBox("moov/trak/mdia/minf/stbl/stss"));
}

TEST(Writer, ModifyAddsAudioAndLeavesVideoIntact) {
  TempDir dir;
  SourceSamples src = AacSamples(dir, 1.0, 44100, 2);
  // The movie box comes after the media, before it, or beside an audio track that is already
  // there.
  struct Case {
    const char* name;
    bool withAudio;
    const char* extra;
  } cases[] = {
      {"video-moov-last.mp4", false, ""},
      {"video-faststart.mp4", false, "-movflags +faststart"},
      {"video-with-audio.mp4", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.Path(c.name);
    mp4_test::MakeVideoFile(path, 1.0, c.withAudio, c.extra);
    const std::string videoBefore = mp4_test::VideoFrameMd5(path);
    auto before = mp4::Reader::Open(path);
    ASSERT_TRUE(before.ok());
    // Taken before the change, to compare with the file as it is afterwards.
    const uint32_t movieScale = before->MovieTimeScale();
    const size_t tracksBefore = before->TrackCount();
    {
      auto w = mp4::Writer::Modify(path);
      ASSERT_TRUE(w.ok()) << w.error().what;
      EXPECT_EQ(w->MovieTimeScale(), movieScale);
      // With a stored scale of 1000, for instance, a duration of 1000 means one second. Read at
      // 90000 it would be about 0.011 s.
      EXPECT_FALSE(w->SetMovieTimeScale(90000).ok()) << "would falsify the stored durations";
      EXPECT_EQ(w->TrackCount(), tracksBefore);
      EXPECT_EQ(w->TrackType(w->FindTrackIdByIndex(0)), FourCC("vide"));
      EXPECT_EQ(w->TrackObjectType(w->FindTrackIdByIndex(0)), 0x20);
      AddAac(*w, src);
      w->SetTag(mp4::Tag::Tool, "tool");
      auto closed = w->Close();
      ASSERT_TRUE(closed.ok()) << closed.error().what;
    }
    EXPECT_EQ(mp4_test::VideoFrameMd5(path), videoBefore);
    auto r = mp4::Reader::Open(path);
    ASSERT_TRUE(r.ok()) << r.error().what;
    EXPECT_EQ(r->MovieTimeScale(), movieScale);
    ASSERT_EQ(r->TrackCount(), tracksBefore + 1);
    // The file holds one video track and otherwise audio, so the audio tracks after the add equal
    // all tracks before it: 1 for the silent files, 2 for the one with sound.
    EXPECT_EQ(r->TrackCount(FourCC("soun")), tracksBefore);
    // The new track is appended, so its index is the old track count. The same number serves below
    // as ffprobe's stream index.
    const auto& added = r->Track(tracksBefore);
    EXPECT_EQ(added.sampleCount, src.samples.size());
    EXPECT_EQ(r->GetTag(mp4::Tag::Tool), "tool");
    // One `moov` left; the old one became `free`.
    const auto& impl = mp4::ReaderAccess::Of(*r);
    EXPECT_EQ(std::count_if(impl.topLevel.begin(), impl.topLevel.end(),
                            [](const mp4::BoxHeader& h) { return h.type == FourCC("moov"); }),
              1);
    ExpectCleanForOracles(path);
    auto stream = mp4_test::ProbeStream(path, static_cast<int>(tracksBefore));
    EXPECT_EQ(stream["codec_type"], "audio");
    EXPECT_EQ(stream["nb_frames"], std::to_string(src.samples.size()));
  }
}

// A Modify that never reaches Close leaves the original movie in charge.
// The bytes of `path` with the size field of its last top-level box set to 0 (to the end of
// the file), as some writers leave an `mdat` that comes last.
void LastBoxToTheEnd(const std::string& path) {
  std::vector<uint8_t> bytes = mp4_test::ReadFileBytes(path);
  size_t at = 0, last = 0;
  // A header takes 8 bytes, four for the size and four for the type. When the walk ends, `last` is
  // the start of the last box whose header fits in the file.
  while (at + 8 <= bytes.size()) {
    last = at;
    // The size is big-endian and includes the header: 00 00 01 20 moves on by 288 bytes. The walk
    // relies on every box having its full length in this field, so the file must not already use
    // size 0 or the 64-bit form.
    at += static_cast<size_t>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
  }
  // Only the four size bytes are cleared. The type after them stays, so the box is still
  // recognised.
  std::fill(bytes.begin() + static_cast<long>(last), bytes.begin() + static_cast<long>(last) + 4, 0);
  mp4_test::WriteFileBytes(path, bytes);
}

// A modification given up, before or after Close, gives the file back byte for byte: also its
// last box's size 0, which appending had to fill in. And it can still be modified to completion.
TEST(Writer, AModifyGivenUpLeavesTheFileByteForByte) {
  TempDir dir;
  SourceSamples src = AacSamples(dir, 0.5, 44100, 2);
  const std::string plain = dir.Path("plain.mp4"), toEnd = dir.Path("to-end.mp4");
  mp4_test::MakeVideoFile(plain, 1.0, false);
  // With faststart the `mdat` comes last, so it is the media box whose size is set to 0.
  mp4_test::MakeVideoFile(toEnd, 1.0, false, "-movflags faststart");
  LastBoxToTheEnd(toEnd);
  struct Case {
    const char* name;
    void (*giveUp)(mp4::Writer& w, const std::string& path);
  };
  // A lambda's ASSERT leaves only that lambda, so the byte comparison after it still runs. The
  // first case does nothing itself: the writer's destructor has to restore the file.
  const Case cases[] = {
      {"destroyed without Close", [](mp4::Writer&, const std::string&) {}},
      {"undone after Close",
       [](mp4::Writer& w, const std::string&) {
         ASSERT_TRUE(w.Close().ok());
         ASSERT_TRUE(w.Undo().ok());
       }},
      {"undone after a later add",
       [](mp4::Writer& w, const std::string& path) {
         ASSERT_TRUE(w.Close().ok());
         // A second writer completes its own add on top of the first. Undoing the first must take
         // both away, and `later`, destroyed after that, must not touch the file again.
         auto later = mp4::Writer::Modify(path);
         ASSERT_TRUE(later.ok()) << later.error().what;
         ASSERT_TRUE(later->Close().ok());
         ASSERT_TRUE(w.Undo().ok());
       }},
  };
  for (const std::string& path : {plain, toEnd}) {
    // Taken once per file: each case must give these bytes back, so the next one starts from the
    // same file.
    const std::vector<uint8_t> before = mp4_test::ReadFileBytes(path);
    for (const Case& c : cases) {
      SCOPED_TRACE(path + ": " + c.name);
      {
        // The scope ends the writer before the bytes are compared, which is what gives up the
        // change in the first case.
        auto w = mp4::Writer::Modify(path);
        ASSERT_TRUE(w.ok()) << w.error().what;
        AddAac(*w, src);
        c.giveUp(*w, path);
      }
      EXPECT_TRUE(mp4_test::ReadFileBytes(path) == before) << "the file's bytes changed";
    }
    // The same file, after three changes given up, must still accept one that is kept: the video
    // track and the added audio make 2.
    auto w = mp4::Writer::Modify(path);
    ASSERT_TRUE(w.ok()) << w.error().what;
    AddAac(*w, src);
    ASSERT_TRUE(w->Close().ok());
    auto again = mp4::Reader::Open(path);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->TrackCount(), 2u);
  }
}

// An add whose file was replaced after Close (as the optimising rewrite replaces it) is not
// undone: cutting the other file at the old length would destroy it.
TEST(Writer, UndoLeavesAFileThatReplacedTheChangedOne) {
  TempDir dir;
  SourceSamples src = AacSamples(dir, 0.5, 44100, 2);
  // Both files are in one folder, so the rename below stays within a file system and replaces the
  // target in one step.
  const std::string path = dir.Path("video.mp4"), other = dir.Path("other.mp4");
  mp4_test::MakeVideoFile(path, 1.0, false);
  mp4_test::MakeVideoFile(other, 2.0, false);
  const std::vector<uint8_t> replacement = mp4_test::ReadFileBytes(other);
  auto w = mp4::Writer::Modify(path);
  ASSERT_TRUE(w.ok()) << w.error().what;
  AddAac(*w, src);
  ASSERT_TRUE(w->Close().ok());
  // The path now leads to a different file from the one `w` changed, so Undo has to notice more
  // than that the name still exists.
  std::filesystem::rename(other, path);
  EXPECT_FALSE(w->Undo().ok());
  EXPECT_TRUE(mp4_test::ReadFileBytes(path) == replacement);
}

// Files the writer does not understand in full are refused before anything is written: adding
// to them, or rewriting them after, could lose what it does not understand.
TEST(Writer, FilesNotUnderstoodInFullAreNotModified) {
  TempDir dir;
  const std::string good = dir.Path("good.mp4");
  mp4_test::MakeVideoFile(good, 1.0, false, "-movflags faststart");
  const std::vector<uint8_t> video = mp4_test::ReadFileBytes(good);
  // Changes one byte, `offset` bytes after the start of the first match of the type text. With
  // `moov` in front, the search meets its boxes before any media bytes. For `stsc`, 4 + 4 + 4 + 3
  // passes the type, version and flags, entry count and three high bytes of the first chunk
  // number, so 1 becomes 0. For `url `, 4 + 3 is the lowest flags byte.
  auto patched = [&](const std::string& name, const char* box, size_t offset, uint8_t value) {
    std::vector<uint8_t> bytes = video;
    const std::string type = box;
    auto at = std::search(bytes.begin(), bytes.end(), type.begin(), type.end());
    EXPECT_NE(at, bytes.end()) << box;
    if (at != bytes.end()) at[static_cast<long>(offset)] = value;
    mp4_test::WriteFileBytes(dir.Path(name), bytes);
    return dir.Path(name);
  };
  std::vector<std::string> refused;
  {  // cut inside the media
    // The last third is dropped. As the media comes last, the movie box is whole but describes
    // samples that are no longer there.
    std::vector<uint8_t> bytes(video.begin(), video.end() - static_cast<long>(video.size() / 3));
    mp4_test::WriteFileBytes(dir.Path("truncated.mp4"), bytes);
    refused.push_back(dir.Path("truncated.mp4"));
  }
  // stsc's first entry names chunk 0; chunks count from 1.
  refused.push_back(patched("bad-stsc.mp4", "stsc", 4 + 4 + 4 + 3, 0));
  // the data reference is not "in this file" (flags 0).
  refused.push_back(patched("external.mp4", "url ", 4 + 3, 0));
  // Here the samples are described in fragments after an almost empty `moov`, not in its sample
  // tables.
  mp4_test::MakeVideoFile(dir.Path("fragmented.mp4"), 1.0, false, "-movflags frag_keyframe+empty_moov");
  refused.push_back(dir.Path("fragmented.mp4"));

  // The unchanged file passes, so the patched copies are refused for what was changed in them.
  EXPECT_TRUE(mp4::Writer::CheckModifiable(good).ok());
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> before = mp4_test::ReadFileBytes(path);
    const auto check = mp4::Writer::CheckModifiable(path);
    EXPECT_FALSE(check.ok());
    if (!check.ok()) {
      // The refusal must be about the content. An Io error would mean that the file could not be
      // read, and the test would prove nothing about the check.
      EXPECT_NE(check.error().kind, mp4::ErrorKind::Io) << check.error().what;
    }
    EXPECT_FALSE(mp4::Writer::Modify(path).ok());
    EXPECT_TRUE(mp4_test::ReadFileBytes(path) == before);
  }
}

TEST(Writer, FailuresAreReportedWithErrno) {
  TempDir dir;
  // Cleared first, so that the code read after the failed Create comes from that call.
  platform::SetLastError(0);
  auto noFolder = mp4::Writer::Create(dir.Path("missing/out.mp4"));
  ASSERT_FALSE(noFolder.ok());
  EXPECT_EQ(noFolder.error().kind, mp4::ErrorKind::Io);
  EXPECT_EQ(noFolder.error().systemError, platform::kErrorPathNotFound);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorPathNotFound);

  // The folder exists and only the file is missing, which gives a different code from the missing
  // folder above.
  auto notMp4 = mp4::Writer::Modify(dir.Path("missing.mp4"));
  ASSERT_FALSE(notMp4.ok());
  EXPECT_EQ(notMp4.error().systemError, platform::kErrorFileNotFound);

  // A full disk: the failure surfaces at a sample write or at Close, never silently.
  auto full = mp4::Writer::Create("/dev/full");
  ASSERT_TRUE(full.ok()) << full.error().what;
  auto id = full->AddAudioTrack(44100);
  ASSERT_TRUE(id.ok());
  std::vector<uint8_t> frame(4000, 0x55);
  mp4::Result<void> result;
  // Up to 4000000 bytes are offered, stopping at the first failure. If buffering hides it until
  // the end, Close has to report it.
  for (int i = 0; i < 1000 && result.ok(); ++i) result = full->WriteSample(*id, frame, 1024);
  if (result.ok()) result = full->Close();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, mp4::ErrorKind::Io);
  EXPECT_EQ(result.error().systemError, platform::kErrorDiskFull);
  // Closing again must not turn the earlier failure into a success.
  EXPECT_FALSE(full->Close().ok());
}

// Offsets past 4 GiB switch the chunk table to `co64`; read back through the sample index.
TEST(Writer, ChunkOffsetsPastFourGiBUseCo64) {
  mp4::SampleList s;
  s.sizes = {100, 200, 300};
  s.durations = {10, 10, 10};
  // Each chunk gives its first sample counted from 0, its number of samples and its offset. The
  // first starts 256 bytes below 4 GiB, the second 16 bytes above it.
  s.chunks = {{0, 2, 0xFFFFFF00ull, 1}, {2, 1, 0x100000010ull, 1}};
  mp4::ByteWriter w;
  mp4::WriteSampleTables(w, s);
  // The tables exist only in memory. The second argument is 8 GiB, above every offset used here.
  auto table = mp4::SampleTable::Build(mp4::ByteReader(w.bytes()), 0x200000000ull);
  ASSERT_TRUE(table.ok()) << table.error().what;
  // Indexes count from 0 here, unlike the reader's sample ids. Sample 1 follows the 100 bytes of
  // sample 0 in the same chunk.
  EXPECT_EQ(table->At(1).offset, 0xFFFFFF00ull + 100);
  // Cut to 32 bits, this offset would come back as 16.
  EXPECT_EQ(table->At(2).offset, 0x100000010ull);
  bool co64 = false;
  (void)mp4::ForEachChild(mp4::ByteReader(w.bytes()), 0, [&](const mp4::BoxHeader& h, mp4::ByteReader) {
    // `|=` keeps the find when other boxes follow.
    co64 |= h.type == FourCC("co64");
    return mp4::Result<void>();
  });
  EXPECT_TRUE(co64);
}

}  // namespace
