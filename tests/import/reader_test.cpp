// The reader through build/aac.so, as a host drives it: CreateReader on the import
// descriptor, then the reader's interfaces. PCM is compared with what the faad program
// decodes from the same file (the same decoder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "contract/interfaces.h"
#include "mp4/reader.h"
#include "platform/codepage.h"
#include "tests/common/oracle_tools.h"
#include "tests/import/fixtures.h"

using namespace quarn;
using namespace import_test;
using host::QueryRef;

namespace {

constexpr uint32_t kReaderFlags = 266736;

// The interfaces a reader hands out, one reference each.
struct Reader {
  Ref<IUnknown> identity;
  Ref<IAudioFile> file;
  Ref<IStreamSession> session;
  Ref<IComponentObject> component;
  Ref<IStreamInfo> info;
  Ref<IPcmSource> pcm;
  Ref<ISeekable> seek;
  Ref<IFrameCounter> frames;
  Ref<IFileDetails> details;
  Ref<ITagReader> tags;
  Ref<IBitRateInfo> bitRate;

  explicit Reader(const std::string& path) {
    Created c = Create(path);
    EXPECT_TRUE(c.ok) << path;
    EXPECT_FALSE(c.status);
    identity = std::move(c.reader);
    file = QueryRef<IAudioFile>(identity.get());
    session = QueryRef<IStreamSession>(identity.get());
    component = QueryRef<IComponentObject>(identity.get());
    info = QueryRef<IStreamInfo>(identity.get());
    pcm = QueryRef<IPcmSource>(identity.get());
    seek = QueryRef<ISeekable>(identity.get());
    frames = QueryRef<IFrameCounter>(identity.get());
    details = QueryRef<IFileDetails>(identity.get());
    tags = QueryRef<ITagReader>(identity.get());
    bitRate = QueryRef<IBitRateInfo>(identity.get());
  }
  bool ok() const { return identity && session && pcm && seek && frames && tags && bitRate && details; }

  std::vector<uint8_t> ReadOnce(int32_t size) {
    std::vector<uint8_t> buffer(static_cast<size_t>(std::max(size, 1)));
    uint32_t got = 0xDEAD, state = 0xDEAD;
    IStatus* status = nullptr;
    EXPECT_TRUE(pcm->Read(buffer.data(), size, &got, &state, &status));
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(status, nullptr);
    buffer.resize(got);
    return buffer;
  }
};

PcmFormat FormatOf(IPcmSource* pcm) {
  PcmFormat f{};
  EXPECT_EQ(pcm->GetFormat(&f), &f);
  return f;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t to) {
  to = std::min(to, v.size());
  from = std::min(from, to);
  return {v.begin() + static_cast<ptrdiff_t>(from), v.begin() + static_cast<ptrdiff_t>(to)};
}

// The decoder's 5.1 order (C L R Ls Rs LFE) as faad writes it (L R C LFE Ls Rs).
std::vector<uint8_t> InFaadOrder(std::vector<uint8_t> pcm, uint32_t channels) {
  if (channels != 6) return pcm;
  static constexpr int kFrom[6] = {1, 2, 0, 5, 3, 4};
  std::vector<uint8_t> out(pcm.size());
  for (size_t frame = 0; frame + 12 <= pcm.size(); frame += 12)
    for (int c = 0; c < 6; ++c) std::memcpy(&out[frame + 2 * c], &pcm[frame + 2 * kFrom[c]], 2);
  return out;
}

bool AllZero(const std::vector<uint8_t>& v, size_t from) {
  return std::all_of(v.begin() + static_cast<ptrdiff_t>(std::min(from, v.size())), v.end(),
                     [](uint8_t b) { return b == 0; });
}

TEST(Reader, NumbersOfAFortyFourOneStereoTrackOf441000Units) {
  Reader r(Fixture("lc44.m4a"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.pcm->GetTotalBytes(), 1764000u);
  EXPECT_EQ(r.frames->GetLengthFrames(), 441000u);
  EXPECT_EQ(r.frames->GetFrameSize(), 4);
  EXPECT_EQ(r.frames->GetPositionFrames(), 0u);
  EXPECT_EQ(r.info->GetDurationMs(), 10000u);
  EXPECT_EQ(r.bitRate->GetBitRate(), 128000000u);
  const PcmFormat f = FormatOf(r.pcm.get());
  EXPECT_EQ(f.sampleRate, 44100u);
  EXPECT_EQ(f.bitsPerSample, 16u);
  EXPECT_EQ(f.channels, 2u);
  const char* description = r.info->GetDescription();
  EXPECT_STREQ(description,
               "MPEG-4 AAC file, Sample rate: 44100 Hz, Channels: 2, Average Bit Rate: 128000 bps");
  EXPECT_STREQ(r.file->GetFileName(), Fixture("lc44.m4a").c_str());
  EXPECT_EQ(r.file->GetFileCount(), 1);
  EXPECT_EQ(r.component->GetFlags(), kReaderFlags);
  EXPECT_EQ(Factory()->GetReaderFlags(), kReaderFlags);
  r.component->SetFlags(7);
  EXPECT_EQ(r.component->GetFlags(), kReaderFlags);
  // Kept from the first call on, through Open.
  EXPECT_TRUE(r.session->Open(nullptr));
  EXPECT_EQ(r.info->GetDescription(), description);
}

// Per fixture: the reader's PCM is faad's (both start with the output of access unit 2: the
// edit lists of these files start behind the first unit, and a file without one starts
// there), up to the length the edit list presents; a file without an edit list counts the
// first unit in its length, which the end fills with silence. Then the end.
TEST(Reader, PcmEqualsFaadThenSilenceUpToTheTotalThenTheEnd) {
  struct Case {
    const char* fixture;
    uint32_t rate, channels;  // after Open
    uint64_t frames;          // presented
    uint64_t fill;            // of them, silence at the end
  };
  for (const Case& c :
       {Case{"lc44.m4a", 44100, 2, 441000, 0}, Case{"mono48.m4a", 48000, 2, 48000, 0},  // decoded as stereo
        Case{"surround51.m4a", 48000, 6, 48000, 0}, Case{"lc8.m4a", 8000, 2, 8000, 0},
        Case{"lc22.m4a", 22050, 2, 44100, 0}, Case{"video_first.mp4", 44100, 2, 88200, 0},
        Case{"delay_tag.m4a", 44100, 2, 441000, 0}, Case{"he_delay_tag.m4a", 44100, 2, 88200, 0},
        Case{"he_sbr44.m4a", 44100, 2, 90248, 2048}}) {  // no edit list: 45124 units at 22050
    SCOPED_TRACE(c.fixture);
    Reader r(Fixture(c.fixture));
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(r.session->Open(nullptr));
    const PcmFormat f = FormatOf(r.pcm.get());
    EXPECT_EQ(f.sampleRate, c.rate);
    EXPECT_EQ(f.channels, c.channels);
    EXPECT_EQ(r.frames->GetFrameSize(), static_cast<int64_t>(2 * c.channels));

    const ReadOutcome out = ReadToEnd(r.pcm.get());
    const uint64_t total = r.pcm->GetTotalBytes();
    EXPECT_EQ(r.frames->GetLengthFrames(), c.frames);
    const std::vector<uint8_t> faad = FaadPcm(Fixture(c.fixture));
    const size_t decoded = static_cast<size_t>(total - c.fill * 2 * c.channels);
    ASSERT_EQ(out.pcm.size(), total);
    ASSERT_GE(faad.size(), decoded);
    const std::vector<uint8_t> ours = InFaadOrder(Slice(out.pcm, 0, decoded), c.channels);
    EXPECT_EQ(std::mismatch(ours.begin(), ours.end(), faad.begin()).first - ours.begin(),
              static_cast<ptrdiff_t>(decoded));
    EXPECT_TRUE(AllZero(out.pcm, decoded));
    EXPECT_EQ(out.endState, 2u);
    EXPECT_EQ(out.endError, kErrorEndOfStream);
    EXPECT_EQ(r.frames->GetPositionFrames(), r.frames->GetLengthFrames());
    // And it stays ended.
    EXPECT_EQ(ReadToEnd(r.pcm.get()).reads, 1);
  }
}

// The track's time scale need not be the rate the decoder delivers: FAAD2 doubles the rate of
// LC below 24 kHz that rules SBR out nowhere, and files may count in any scale. The length
// figures are the track's duration in frames of the delivered rate, and they are what the
// reads hand out: faad's decoding of the units, then (without an edit list) the unit that
// priming discards as silence.
TEST(Reader, LengthFiguresEqualThePcmDeliveredWhateverTheTimeScale) {
  struct Case {
    const char* fixture;
    uint32_t timeScale, rate;  // the track's and the delivered one
    uint64_t frames;           // the track's duration at the rate
    uint64_t decoded;          // of them, decoded audio (the rest is the silence fill)
  };
  // lc44 is 441000 + 1024 units long, mono48 48000 + 1024, lc22 44100 + 1024, lc8 8000 + 1024;
  // the files by the writer have no edit list.
  for (const Case& c : {Case{"lc44.m4a", 44100, 44100, 441000, 441000},
                        Case{"timescale_half.m4a", 22050, 44100, 442024, 441000},
                        Case{"timescale_double.m4a", 88200, 44100, 442024, 441000},
                        Case{"mono48_scale90000.m4a", 90000, 48000, 49024, 48000},
                        // 1021 ms; units of 21 or 22 ms are delivered whole, so the audio ends
                        // within one tick (48 frames) of where the track's times put it.
                        Case{"mono48_scale1000.m4a", 1000, 48000, 49008, 48016},
                        Case{"lc22_implicit.m4a", 22050, 44100, 2 * 44100, 2 * 44100},
                        Case{"lc8_implicit.m4a", 8000, 16000, 2 * 8000, 2 * 8000}}) {
    SCOPED_TRACE(c.fixture);
    auto file = mp4::Reader::Open(Fixture(c.fixture));
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file->Track(0).timeScale, c.timeScale);
    Reader r(Fixture(c.fixture));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(FormatOf(r.pcm.get()).sampleRate, c.rate);
    const uint64_t frameBytes = 4;  // mono counts as stereo, and decodes so
    EXPECT_EQ(r.pcm->GetTotalBytes(), c.frames * frameBytes);
    EXPECT_EQ(r.frames->GetLengthFrames(), c.frames);
    EXPECT_EQ(r.info->GetDurationMs(), c.frames * 1000 / c.rate);
    ASSERT_TRUE(r.session->Open(nullptr));
    EXPECT_EQ(FormatOf(r.pcm.get()).sampleRate, c.rate);
    const ReadOutcome out = ReadToEnd(r.pcm.get(), 1000);  // 1000: not a multiple of a unit
    ASSERT_EQ(out.pcm.size(), c.frames * frameBytes);
    const size_t decoded = static_cast<size_t>(c.decoded * frameBytes);
    EXPECT_TRUE(Slice(out.pcm, 0, decoded) == Slice(FaadPcm(Fixture(c.fixture)), 0, decoded));
    EXPECT_FALSE(AllZero(out.pcm, decoded - 64)) << "the audio reaches its end";
    EXPECT_TRUE(AllZero(out.pcm, decoded));
    EXPECT_EQ(out.endState, 2u);
    EXPECT_EQ(r.frames->GetPositionFrames(), c.frames);
  }
}

// Files in movie fragments import like the file without them, but that their muxer leaves the
// edit list out: the PCM starts behind the first unit all the same, and the first unit's
// length is silence at the end. Seeks land alike.
TEST(Reader, FragmentedFilesImportAsTheUnfragmentedOne) {
  Reader plain(Fixture("unfragmented.m4a"));
  ASSERT_TRUE(plain.ok());
  ASSERT_TRUE(plain.session->Open(nullptr));
  const ReadOutcome expected = ReadToEnd(plain.pcm.get());
  ASSERT_EQ(expected.pcm.size(), plain.pcm->GetTotalBytes());
  ASSERT_GT(expected.pcm.size(), 44100u * 4);
  EXPECT_TRUE(plain.seek->Seek(30000, nullptr));
  const std::vector<uint8_t> afterSeek = plain.ReadOnce(65536);
  for (const char* fixture : {"fragmented.m4a", "fragmented_dash.m4a"}) {
    SCOPED_TRACE(fixture);
    Reader r(Fixture(fixture));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.pcm->GetTotalBytes(), plain.pcm->GetTotalBytes() + 1024 * 4);
    EXPECT_EQ(FormatOf(r.pcm.get()).sampleRate, 44100u);
    ASSERT_TRUE(r.session->Open(nullptr));
    const ReadOutcome out = ReadToEnd(r.pcm.get());
    EXPECT_TRUE(Slice(out.pcm, 0, expected.pcm.size()) == expected.pcm);
    EXPECT_TRUE(AllZero(out.pcm, expected.pcm.size()));
    EXPECT_EQ(out.endState, 2u);
    EXPECT_TRUE(r.seek->Seek(30000, nullptr));
    EXPECT_TRUE(r.ReadOnce(65536) == afterSeek);
  }
}

// A seek counts in frames of the delivered rate, whatever the track's time scale: frame 1500
// lies in the third unit (the second delivered) of every one of these files.
TEST(Reader, SeeksCountInFramesOfTheDeliveredRate) {
  const std::vector<uint8_t> faad = FaadPcm(Fixture("lc44.m4a"));
  for (const char* fixture : {"lc44.m4a", "timescale_half.m4a", "timescale_double.m4a"}) {
    SCOPED_TRACE(fixture);
    Reader r(Fixture(fixture));
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(r.session->Open(nullptr));
    EXPECT_TRUE(r.seek->Seek(1500, nullptr));
    EXPECT_TRUE(r.ReadOnce(65536) == Slice(faad, 1500 * 4, 2048 * 4));
    EXPECT_EQ(r.frames->GetPositionFrames(), 2048u);
  }
}

// Reads until `frames` stereo frames are there or the stream ends.
std::vector<uint8_t> ReadFrames(IPcmSource* pcm, uint64_t frames) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer(65536);
  while (out.size() < frames * 4) {
    uint32_t got = 0, state = 0;
    const auto want = static_cast<int32_t>(std::min<uint64_t>(buffer.size(), frames * 4 - out.size()));
    if (!pcm->Read(buffer.data(), want, &got, &state, nullptr)) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + got);
  }
  return out;
}

int16_t SampleAt(const std::vector<uint8_t>& pcm, size_t i) {
  return static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
}

// Signal-to-noise ratio in dB of `got` against `want` over `samples` 16-bit samples from
// `gotFrom` and `wantFrom` (samples); and the largest difference.
double SnrDb(const std::vector<uint8_t>& got, size_t gotFrom, const std::vector<uint8_t>& want,
             size_t wantFrom, size_t samples, int* largest = nullptr) {
  double signal = 0, noise = 0;
  int most = 0;
  for (size_t i = 0; i < samples; ++i) {
    const int a = SampleAt(got, gotFrom + i), b = SampleAt(want, wantFrom + i);
    signal += static_cast<double>(b) * b;
    noise += static_cast<double>(a - b) * (a - b);
    most = std::max(most, std::abs(a - b));
  }
  if (largest) *largest = most;
  return noise == 0 ? 200 : 10 * std::log10(signal / noise);
}

// Files of another tool present what their edit lists say, as ffmpeg decodes them: the same
// first frame (one frame off costs some 60 dB against the decoders' own rounding), ffprobe's
// start and length, silence before the media for a leading empty edit. ffmpeg keeps the last
// unit whole, so the end is not compared. The fragmented file has no edit list: ffmpeg
// decodes its first unit (the priming), the reader starts behind it.
TEST(Reader, OtherToolsTimelinesAsFfmpegDecodesThem) {
  struct Case {
    const char* fixture;
    uint64_t ffmpegAhead;  // frames of ffmpeg's decode before the reader's first
  };
  for (const Case& c : {Case{"lc44.m4a", 0}, Case{"cut_0.5.m4a", 0}, Case{"cut_3.01.m4a", 0},
                        Case{"cut_7.777.m4a", 0}, Case{"offset_0.5.m4a", 0}, Case{"fragmented.m4a", 1024}}) {
    SCOPED_TRACE(c.fixture);
    const auto stream = mp4_test::ProbeStream(Fixture(c.fixture), 0);
    const uint64_t lead = std::stoull(stream.at("start_pts")),
                   presented = std::stoull(stream.at("duration_ts"));
    Reader r(Fixture(c.fixture));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.frames->GetLengthFrames(), lead + presented);
    ASSERT_TRUE(r.session->Open(nullptr));
    const ReadOutcome out = ReadToEnd(r.pcm.get());
    ASSERT_EQ(out.pcm.size(), (lead + presented) * 4);
    EXPECT_TRUE(std::all_of(out.pcm.begin(), out.pcm.begin() + static_cast<ptrdiff_t>(lead * 4),
                            [](uint8_t b) { return b == 0; }));
    const std::vector<uint8_t> ffmpeg = FfmpegPcm(Fixture(c.fixture));
    const size_t frames = static_cast<size_t>(presented - 2048 - c.ffmpegAhead);
    ASSERT_GE(ffmpeg.size(), (c.ffmpegAhead + frames) * 4);
    EXPECT_GT(SnrDb(out.pcm, 2 * lead, ffmpeg, 2 * c.ffmpegAhead, 2 * frames), 60.0);
  }
}

// After a seek the reader delivers what the full decode delivers from that frame on: the
// units before the target's are decoded first. Without noise substitution (lc44) LC is exact
// to the rounding. Seek points inside units and on their boundaries, in the leading silence,
// the first and the last units.
TEST(Reader, ASeekDeliversWhatTheFullDecodeDoesFromThere) {
  for (const char* fixture : {"lc44.m4a", "cut_3.01.m4a", "offset_0.5.m4a"}) {
    SCOPED_TRACE(fixture);
    Reader r(Fixture(fixture));
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(r.session->Open(nullptr));
    const std::vector<uint8_t> full = ReadToEnd(r.pcm.get()).pcm;
    const uint64_t length = r.frames->GetLengthFrames();
    ASSERT_EQ(full.size(), length * 4);
    for (const uint64_t frame : {uint64_t(0), uint64_t(1), uint64_t(379), uint64_t(1023), uint64_t(1024),
                                 uint64_t(1025), uint64_t(20991), uint64_t(20992), uint64_t(22016),
                                 uint64_t(222222), length - 8192, length - 1000, length - 1}) {
      SCOPED_TRACE(frame);
      EXPECT_TRUE(r.seek->Seek(frame, nullptr));
      EXPECT_EQ(r.frames->GetPositionFrames(), frame);
      const std::vector<uint8_t> got = ReadFrames(r.pcm.get(), 8192);
      const uint64_t expected = std::min<uint64_t>(8192, length - frame);
      ASSERT_EQ(got.size(), expected * 4);
      int largest = 0;
      SnrDb(got, 0, full, static_cast<size_t>(2 * frame), static_cast<size_t>(2 * expected), &largest);
      EXPECT_LE(largest, 2);
    }
  }
}

TEST(Reader, ReadsHandOutWholeFramesOnly) {
  Reader r(Fixture("lc44.m4a"));
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r.session->Open(nullptr));
  std::vector<uint8_t> got = r.ReadOnce(1000);
  EXPECT_EQ(got.size(), 1000u);
  const std::vector<uint8_t> second = r.ReadOnce(1001);
  EXPECT_EQ(second.size(), 1000u);
  EXPECT_EQ(r.ReadOnce(3).size(), 0u);  // less than one frame
  got.insert(got.end(), second.begin(), second.end());
  EXPECT_TRUE(got == Slice(FaadPcm(Fixture("lc44.m4a")), 0, 2000));
  EXPECT_EQ(r.frames->GetPositionFrames(), 1024u);  // the whole unit has been decoded
}

TEST(Reader, ReadWithBadArgumentsWritesNothingButTheStatus) {
  Reader r(Fixture("lc44.m4a"));
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r.session->Open(nullptr));
  uint8_t buffer[64];
  struct Case {
    const char* what;
    void* buffer;
    int32_t size;
    bool bytesOut, stateOut;
  };
  for (const Case& c :
       {Case{"null buffer", nullptr, 64, true, true}, Case{"no bytes", buffer, 0, true, true},
        Case{"negative size", buffer, -4, true, true}, Case{"no bytes-read", buffer, 64, false, true},
        Case{"no state", buffer, 64, true, false}}) {
    SCOPED_TRACE(c.what);
    uint32_t got = 0xDEAD, state = 0xBEEF;
    IStatus* status = nullptr;
    EXPECT_FALSE(
        r.pcm->Read(c.buffer, c.size, c.bytesOut ? &got : nullptr, c.stateOut ? &state : nullptr, &status));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetErrorCode(), kErrorBadArgument);
    EXPECT_EQ(status->GetSystemError(), 0u);
    status->Release();
    EXPECT_EQ(got, 0xDEADu);
    EXPECT_EQ(state, 0xBEEFu);
    EXPECT_FALSE(
        r.pcm->Read(c.buffer, c.size, c.bytesOut ? &got : nullptr, c.stateOut ? &state : nullptr, nullptr));
  }
  // Nothing was consumed.
  EXPECT_TRUE(r.ReadOnce(64) == Slice(FaadPcm(Fixture("lc44.m4a")), 0, 64));
}

TEST(Reader, SeekDropsTheFramesBeforeTheTargetWithinItsUnit) {
  const std::vector<uint8_t> faad = FaadPcm(Fixture("lc44.m4a"));
  Reader r(Fixture("lc44.m4a"));
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r.session->Open(nullptr));
  IStatus* status = reinterpret_cast<IStatus*>(uintptr_t(1));
  EXPECT_TRUE(r.seek->Seek(1500, &status));
  EXPECT_EQ(status, nullptr);
  EXPECT_EQ(r.frames->GetPositionFrames(), 1500u);
  // Frame 1500 is media time 2524, in access unit 3 (media time 2048 to 3071): its first 476
  // frames are dropped; faad's output begins with unit 2.
  EXPECT_TRUE(r.ReadOnce(65536) == Slice(faad, 1500 * 4, 2048 * 4));
  EXPECT_EQ(r.frames->GetPositionFrames(), 2048u);
  EXPECT_TRUE(r.ReadOnce(65536) == Slice(faad, 2048 * 4, 3072 * 4));
}

TEST(Reader, SeekBeyondTheEndDeliversAtMostTheLastUnit) {
  Reader r(Fixture("lc44.m4a"));
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r.session->Open(nullptr));
  for (uint64_t target : {static_cast<uint64_t>(441000), static_cast<uint64_t>(1) << 40, ~uint64_t(0)}) {
    SCOPED_TRACE(target);
    EXPECT_TRUE(r.seek->Seek(target, nullptr));
    EXPECT_EQ(r.frames->GetPositionFrames(), 440999u);  // (totalPcmBytes - 1) / 4
    const ReadOutcome out = ReadToEnd(r.pcm.get());
    EXPECT_LE(out.pcm.size(), 1024u * 4);
    EXPECT_EQ(out.endState, 2u);
    EXPECT_EQ(out.endError, kErrorEndOfStream);
  }
}

TEST(Reader, SessionOpenAndCloseOnlyOnceEachAndThePathStaysFixed) {
  Reader r(Fixture("lc44.m4a"));
  ASSERT_TRUE(r.ok());
  // Stopped: reads find no access unit; a seek only moves the position, which Open resets.
  EXPECT_FALSE(r.session->IsOpen());
  EXPECT_EQ(ReadToEnd(r.pcm.get()).endState, 2u);
  EXPECT_TRUE(r.seek->Seek(3000, nullptr));
  EXPECT_EQ(r.frames->GetPositionFrames(), 3000u);
  EXPECT_FALSE(r.session->Close(nullptr));

  IStatus* status = reinterpret_cast<IStatus*>(uintptr_t(1));
  EXPECT_TRUE(r.session->Open(&status));
  EXPECT_EQ(status, nullptr);
  EXPECT_TRUE(r.session->IsOpen());
  EXPECT_EQ(r.frames->GetPositionFrames(), 0u);
  EXPECT_FALSE(r.session->Open(nullptr));
  EXPECT_TRUE(r.session->IsOpen());
  EXPECT_TRUE(r.session->Close(nullptr));
  EXPECT_FALSE(r.session->Close(nullptr));
  EXPECT_FALSE(r.session->IsOpen());
  // Open again starts from the beginning.
  EXPECT_TRUE(r.session->Open(nullptr));
  EXPECT_TRUE(r.ReadOnce(4096) == Slice(FaadPcm(Fixture("lc44.m4a")), 0, 4096));

  for (const std::string& path : {Fixture("lc44.m4a"), std::string("/tmp/other.m4a")}) {
    status = nullptr;
    EXPECT_FALSE(r.file->SetFileName(path.c_str(), &status));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetErrorCode(), kErrorPathFixed);
    status->Release();
  }
  EXPECT_FALSE(r.file->SetFileName("x", nullptr));
  EXPECT_STREQ(r.file->GetFileName(), Fixture("lc44.m4a").c_str());
}

TEST(Reader, TagsAsTheFileStoresThem) {
  struct Case {
    const char* fixture;
    const char *title, *artist, *album, *year, *genre;
  };
  for (const Case& c :
       {Case{"tagged.m4a", "Caf\xE9 Song", "The Artist", "An Album", "1999", "Jazz"},  // 1252
        Case{"title_only.m4a", "Alone", "", "", "", ""}, Case{"numeric_genre.m4a", "", "", "", "", "Rock"},
        Case{"lc44.m4a", "", "", "", "", ""}}) {
    SCOPED_TRACE(c.fixture);
    Reader r(Fixture(c.fixture));
    ASSERT_TRUE(r.ok());
    EXPECT_STREQ(r.tags->GetTitle(), c.title);
    EXPECT_STREQ(r.tags->GetArtist(), c.artist);
    EXPECT_STREQ(r.tags->GetAlbum(), c.album);
    EXPECT_STREQ(r.tags->GetYear(), c.year);
    EXPECT_STREQ(r.tags->GetGenre(), c.genre);
  }
}

// The file's UTF-8 in the process's code page as it stands when the reader is made; what the
// code page cannot hold is '?'. Tags of raw code-page bytes (no UTF-8) are handed out as stored.
TEST(Reader, TagsInTheProcessCodePage) {
  struct Case {
    uint32_t codePage;
    const char* fixture;
    const char *title, *artist, *album;
  };
  // Café Zürich, 日本の歌, Москва
  for (const Case& c : {Case{1252, "tags_utf8.m4a", "Caf\xE9 Z\xFCrich", "????", "??????"},
                        Case{932, "tags_utf8.m4a", "Caf? Z?rich", "\x93\xFA\x96{\x82\xCC\x89\xCC",
                             "\x84M\x84\x80\x84\x83\x84{\x84r\x84p"},
                        Case{1251, "tags_utf8.m4a", "Caf? Z?rich", "????", "\xCC\xEE\xF1\xEA\xE2\xE0"},
                        Case{1252, "tags_raw.m4a", "Caf\xE9 Song", "\xCC\xEE\xF1\xEA\xE2\xE0", "Plain"},
                        Case{932, "tags_raw.m4a", "Caf\xE9 Song", "\xCC\xEE\xF1\xEA\xE2\xE0", "Plain"}}) {
    SCOPED_TRACE(std::string(c.fixture) + " in " + std::to_string(c.codePage));
    ASSERT_TRUE(platform::SetAnsiCodePage(c.codePage));
    Reader r(Fixture(c.fixture));
    platform::SetAnsiCodePage(platform::kCodePageWestern);
    ASSERT_TRUE(r.ok());
    EXPECT_STREQ(r.tags->GetTitle(), c.title);
    EXPECT_STREQ(r.tags->GetArtist(), c.artist);
    EXPECT_STREQ(r.tags->GetAlbum(), c.album);
  }
}

TEST(Reader, TablesLieInTheListedOrderAndNothingElseIsOffered) {
  Reader r(Fixture("lc44.m4a"));
  ASSERT_TRUE(r.ok());
  const Guid* listed[] = {&IID_IAggregatable, &IID_IAudioFile, &IID_IStreamSession, &IID_IComponentObject,
                          &IID_IStreamInfo,   &IID_IPcmSource, &IID_ISeekable,      &IID_IFrameCounter,
                          &IID_IFileDetails,  &IID_ITagReader, &IID_IBitRateInfo};
  uintptr_t previous = 0;
  for (const Guid* iid : listed) {
    void* p = nullptr;
    ASSERT_EQ(r.tags->QueryInterface(iid, &p), kOk);
    EXPECT_GT(uintptr_t(p), previous);
    previous = uintptr_t(p);
    static_cast<IUnknown*>(p)->Release();
  }
  void* identity = nullptr;
  ASSERT_EQ(r.bitRate->QueryInterface(&IID_IUnknown, &identity), kOk);
  EXPECT_EQ(identity, static_cast<void*>(r.identity.get()));
  static_cast<IUnknown*>(identity)->Release();
  for (const Guid* iid : {&IID_ITagWriter, &IID_IPcmSink, &IID_IReaderFactory, &IID_IPluginComponent}) {
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(r.identity->QueryInterface(iid, &p), kNoInterface);
    EXPECT_EQ(p, nullptr);
  }
}

TEST(Reader, ComponentAndDetailsExtensionAreHandedOutWithAReference) {
  Reader r(Fixture("lc44.m4a"));
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.component->GetComponent(nullptr));
  IPluginComponent* owner = nullptr;
  ASSERT_TRUE(r.component->GetComponent(&owner));
  EXPECT_EQ(owner, Importer());
  EXPECT_EQ(owner->GetKind(), 3);
  owner->Release();

  // A host extension that counts its references.
  struct Extension final : IDetailsExtension {
    int refs = 1;
    int32_t QUARN_STDCALL QueryInterface(const Guid*, void** out) override {
      return *out = nullptr, kNoInterface;
    }
    uint32_t QUARN_STDCALL AddRef() override { return static_cast<uint32_t>(++refs); }
    uint32_t QUARN_STDCALL Release() override { return static_cast<uint32_t>(--refs); }
    int32_t QUARN_THISCALL GetControlCount() override { return 0; }
    bool QUARN_THISCALL GetControl(int32_t, IDetailsControl**) override { return false; }
    void QUARN_THISCALL SetModified(bool) override {}
    void QUARN_THISCALL OnControlCommand(int32_t) override {}
  } extension;
  IDetailsExtension* out = &extension;
  EXPECT_TRUE(r.details->GetDetailsExtension(&out));
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(r.details->GetDetailsExtension(nullptr));
  EXPECT_EQ(r.details->SetDetailsExtension(&extension), &extension);
  EXPECT_EQ(extension.refs, 1);  // stored without a reference
  EXPECT_TRUE(r.details->GetDetailsExtension(&out));
  EXPECT_EQ(out, &extension);
  EXPECT_EQ(extension.refs, 2);
  EXPECT_FALSE(r.details->CanEditDetails(0));
  EXPECT_FALSE(r.details->SaveDetails(0));
  EXPECT_FALSE(r.details->HasDetailsChanged());
}

// Channel configuration 7 is 8 channels, before Open and after: the sizes count 8, reads keep
// 8-channel frames whole, and each channel is one of faad's (in an order of the decoder's own).
TEST(Reader, SevenOneIsReportedWithTheEightChannelsItDecodesTo) {
  Reader r(Fixture("surround71.m4a"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(FormatOf(r.pcm.get()).channels, 8u);
  EXPECT_EQ(r.frames->GetFrameSize(), 16);
  const size_t frames = 48000;  // what the edit list presents
  EXPECT_EQ(r.pcm->GetTotalBytes(), frames * 16);
  EXPECT_EQ(r.info->GetDurationMs(), 1000u);
  ASSERT_TRUE(r.session->Open(nullptr));
  const PcmFormat f = FormatOf(r.pcm.get());
  EXPECT_EQ(f.channels, 8u);
  EXPECT_EQ(f.sampleRate, 48000u);

  const ReadOutcome out = ReadToEnd(r.pcm.get(), 1000);  // not a multiple of 16
  EXPECT_EQ(out.endState, 2u);
  ASSERT_EQ(out.pcm.size(), frames * 16);
  const std::vector<uint8_t> faad = FaadPcm(Fixture("surround71.m4a"));
  ASSERT_GE(faad.size(), out.pcm.size());
  auto channel = [frames](const std::vector<uint8_t>& pcm, int c) {
    std::vector<uint8_t> samples;
    for (size_t i = 0; i < frames; ++i)
      samples.insert(samples.end(), &pcm[16 * i + 2 * c], &pcm[16 * i + 2 * c + 2]);
    return samples;
  };
  std::vector<bool> matched(8, false);
  for (int c = 0; c < 8; ++c) {
    SCOPED_TRACE(c);
    const std::vector<uint8_t> ours = channel(out.pcm, c);
    int found = -1;
    for (int k = 0; k < 8 && found < 0; ++k)
      if (!matched[static_cast<size_t>(k)] && channel(faad, k) == ours) found = k;
    ASSERT_GE(found, 0) << "a channel faad does not have";
    matched[static_cast<size_t>(found)] = true;
  }
}

}  // namespace
