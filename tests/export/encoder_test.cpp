// The encoder through the binary boundary: frame durations in the written file, what Open
// derives, failures and their status objects, and the object's life.
#include <gtest/gtest.h>

#include <cerrno>
#include <numeric>

#include "platform/last_error.h"
#include "tests/export/export_support.h"

using namespace export_test;

namespace {

// One export to run. frames counts sample frames while block counts bytes: 1024 frames of 16-bit
// stereo are 4096 bytes, which fit one Write of that size.
struct ExportCase {
  const char* name;
  uint32_t rate, channels;
  int32_t profile;
  size_t frames;
  size_t block;                     // bytes per Write
  std::vector<uint32_t> durations;  // expected; empty: check only the sum
};

// Exports `c` to `path` and returns the durations of the audio track's samples.
std::vector<uint32_t> ExportDurations(const ExportCase& c, const std::string& path, uint32_t* timeScale) {
  Encoder e({c.rate, 16, c.channels});
  e.settings().aacProfile = c.profile;
  // Rate 0 makes Open take the source's rate, so the durations read back count source frames.
  e.settings().sampleRate = 0;
  // EXPECT is used because the ASSERT macros return without a value and cannot stand in a function
  // that returns one.
  EXPECT_TRUE(e.file->SetFileName(path.c_str(), nullptr));
  EXPECT_TRUE(e.session->Open(nullptr));
  EXPECT_TRUE(e.WriteAll(Signal(c.rate, c.channels, c.frames), c.block));
  EXPECT_TRUE(e.session->Close(nullptr));
  return AudioDurations(path, timeScale);
}

// Each list starts with a sample of duration 0, and the last sample takes what remains: in LC 3000
// = 1024 + 1024 + 952. In HE the first timed sample lasts 512 and a full one 2048, so 3000 = 512 +
// 2048 + 440, while 300 frames still give 512.
TEST(EncoderFrames, DurationsFollowTheFrameRule) {
  mp4_test::TempDir dir;
  const ExportCase cases[] = {
      {"LC stereo, one frame in one Write", 44100, 2, 4, 1024, 4096, {0, 1024}},
      {"LC stereo, 3000 frames in one Write", 44100, 2, 4, 3000, 12000, {0, 1024, 1024, 952}},
      {"LC stereo, 3000 frames a byte at a time", 44100, 2, 4, 3000, 1, {0, 1024, 1024, 952}},
      {"LC stereo, blocks that split samples", 44100, 2, 4, 3000, 4097, {0, 1024, 1024, 952}},
      {"HE stereo, 300 frames", 44100, 2, 5, 300, 1200, {0, 512}},
      {"HE stereo, 3000 frames", 44100, 2, 5, 3000, 12000, {0, 512, 2048, 440}},
  };
  // The block size must not show in the result. Blocks of 1 or 4097 bytes end inside a 16-bit
  // sample, so the encoder has to join the halves across two Writes.
  for (const ExportCase& c : cases) {
    uint32_t timeScale = 0;
    EXPECT_EQ(ExportDurations(c, dir / "frames.mp4", &timeScale), c.durations) << c.name;
    EXPECT_EQ(timeScale, c.rate) << c.name;
  }
}

TEST(EncoderFrames, DurationsAddUpToTheFramesDelivered) {
  mp4_test::TempDir dir;
  for (int32_t profile : {kProfileLc, kProfileHe}) {
    for (uint32_t channels : {1u, 2u}) {
      for (size_t frames : {1u, 512u, 513u, 1023u, 2049u, 5000u, 44100u}) {
        const ExportCase c{"", 48000, channels, profile, frames, 6000, {}};
        const std::vector<uint32_t> d = ExportDurations(c, dir / "sum.mp4", nullptr);
        const uint64_t expected = profile == kProfileHe && frames <= 512 ? 512 : frames;
        EXPECT_EQ(std::accumulate(d.begin(), d.end(), uint64_t{0}), expected)
            << "profile " << profile << ", " << channels << " channels, " << frames << " frames";
        ASSERT_GE(d.size(), 2u);
        EXPECT_EQ(d[0], 0u) << "the second output of the library is given no time";
      }
    }
  }
}

TEST(EncoderFrames, SixChannelFramesReachTheLibraryInAacOrder) {
  mp4_test::TempDir dir;
  // Each source channel carries a tone of its own; a decoder gives the channels back in the
  // host's order only when every frame, the padded last one too, was reordered.
  for (size_t frames : {48000u, 700u}) {
    Encoder e({48000, 16, 6});
    e.settings().aacProfile = kProfileLc;
    e.settings().vbrMode = 0;
    e.settings().bitRate = 320;
    const std::vector<int16_t> pcm = Signal(48000, 6, frames);
    ASSERT_TRUE(e.file->SetFileName((dir / "six.mp4").c_str(), nullptr));
    ASSERT_TRUE(e.session->Open(nullptr));
    ASSERT_TRUE(e.WriteAll(pcm, 65536));
    ASSERT_TRUE(e.session->Close(nullptr));
    const std::vector<int16_t> decoded = DecodeWithFfmpeg(dir / "six.mp4");
    ASSERT_GE(decoded.size(), pcm.size()) << frames;
    // Which source channel's tone each decoded channel carries most (no delay to find).
    for (uint32_t out = 0; out < 6; ++out) {
      double best = 0;
      uint32_t bestChannel = 99;
      for (uint32_t in = 0; in < 6; ++in) {
        const double power = TonePower(decoded, 6, out, ToneHz(in), 48000);
        if (power > best) best = power, bestChannel = in;
      }
      EXPECT_EQ(bestChannel, out) << frames << " frames: decoded channel " << out;
    }
  }
}

TEST(EncoderOpen, DerivesTheFormatItWants) {
  mp4_test::TempDir dir;
  {  // HE below 24000 Hz falls back to LC, with 1024-sample frames; the record keeps 4.
    Encoder e({22050, 16, 2});
    e.settings().aacProfile = kProfileHe;
    e.settings().sampleRate = 22050;
    ASSERT_TRUE(e.file->SetFileName((dir / "lc.mp4").c_str(), nullptr));
    ASSERT_TRUE(e.session->Open(nullptr));
    EXPECT_EQ(e.settings().aacProfile, 4);
    ASSERT_TRUE(e.WriteAll(Signal(22050, 2, 3000), 12000));
    ASSERT_TRUE(e.session->Close(nullptr));
    EXPECT_EQ(e.settings().aacProfile, 4);
    EXPECT_EQ(AudioDurations(dir / "lc.mp4"), (std::vector<uint32_t>{0, 1024, 1024, 952}));
  }
  {  // Output rate 0 takes the source's, and keeps it after Close.
    Encoder e({48000, 16, 2});
    e.settings().sampleRate = 0;
    ASSERT_TRUE(e.session->Open(nullptr));
    EXPECT_EQ(e.settings().sampleRate, 48000);
    EXPECT_EQ(e.Format().sampleRate, 48000u);
    ASSERT_TRUE(e.session->Close(nullptr));
    EXPECT_EQ(e.settings().sampleRate, 48000);
  }
  {  // A chosen output rate is what the host must deliver; Close gives back the source's.
    Encoder e({44100, 16, 2});
    e.settings().sampleRate = 32000;
    ASSERT_TRUE(e.session->Open(nullptr));
    EXPECT_EQ(e.Format().sampleRate, 32000u);
    ASSERT_TRUE(e.session->Close(nullptr));
    EXPECT_EQ(e.Format().sampleRate, 44100u);
  }
  {  // Downmix: one channel from Open to Close, through an export.
    Encoder e({44100, 16, 2});
    e.settings().downmix = 1;
    ASSERT_TRUE(e.file->SetFileName((dir / "mono.mp4").c_str(), nullptr));
    ASSERT_TRUE(e.session->Open(nullptr));
    EXPECT_EQ(e.Format().channels, 1u);
    ASSERT_TRUE(e.WriteAll(Signal(44100, 1, 5000), 4096));
    ASSERT_TRUE(e.session->Close(nullptr));
    EXPECT_EQ(e.Format().channels, 2u);
    auto reader = mp4::Reader::Open(dir / "mono.mp4");
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(reader->Track(0).channels, 1u);
  }
  {  // 8-bit sources are delivered as 16 bits, also after Close; a second Open changes
     // nothing more.
    Encoder e({44100, 8, 2});
    e.settings().downmix = 1;
    ASSERT_TRUE(e.session->Open(nullptr));
    EXPECT_EQ(e.Format().bitsPerSample, 16u);
    ASSERT_TRUE(e.session->Open(nullptr));
    EXPECT_EQ(e.Format().channels, 1u);
    ASSERT_TRUE(e.session->Close(nullptr));
    EXPECT_EQ(e.Format().bitsPerSample, 16u);
    EXPECT_EQ(e.Format().channels, 2u);
  }
}

// The length counts sample frames and is divided by the source rate: 96000 / 48000 = 2 seconds.
// The largest 32-bit count would turn negative if it passed through a signed 32-bit integer. No
// Open is needed, and the second call replaces the first value.
TEST(EncoderOpen, SourceLengthInSeconds) {
  Encoder e({48000, 16, 2});
  EXPECT_EQ(e.length->SetSourceLength(4294967295u), 4294967295u);
  EXPECT_FLOAT_EQ(e.object->sourceSeconds, static_cast<float>(4294967295.0L / 48000));
  EXPECT_EQ(e.length->SetSourceLength(96000), 96000u);
  EXPECT_FLOAT_EQ(e.object->sourceSeconds, 2.0f);
}

// One encoder goes through all the refusals, so each check also shows that the earlier ones left
// its state alone.
TEST(EncoderFailures, RefusedCallsAndTheirStatus) {
  mp4_test::TempDir dir;
  Encoder e({44100, 16, 2});
  const std::string path = dir / "out.mp4";
  ASSERT_TRUE(e.file->SetFileName(path.c_str(), nullptr));
  ASSERT_TRUE(e.session->Open(nullptr));
  int16_t pcm[4] = {};
  IStatus* status = nullptr;
  // A null block and an empty one: 0x80000001, nothing opened.
  EXPECT_FALSE(e.sink->Write(nullptr, 4, 0, &status));
  StatusValues v = Take(status);
  EXPECT_TRUE(v.stored);
  EXPECT_EQ(v.errorCode, 0x80000001u);
  EXPECT_EQ(v.systemError, 0u);
  // Take has released the status object. Clearing the pointer keeps a call that stores nothing
  // from handing the old object to Take again.
  status = nullptr;
  EXPECT_FALSE(e.sink->Write(pcm, 0, 0, &status));
  EXPECT_EQ(Take(status).errorCode, 0x80000001u);
  // A caller that wants no status passes null and still gets the refusal.
  EXPECT_FALSE(e.sink->Write(nullptr, 0, 0, nullptr));
  // Open alone creates no output: after it and these refused Writes the session does not count as
  // open and the path does not exist.
  EXPECT_FALSE(e.session->IsOpen());
  EXPECT_FALSE(std::filesystem::exists(path));

  // Not a local file: refused, the path stays.
  for (const char* url : {"http://example.com/out.mp4", "ftp://host/x.mp4", ""}) {
    status = nullptr;
    EXPECT_FALSE(e.file->SetFileName(url, &status)) << url;
    v = Take(status);
    EXPECT_EQ(v.errorCode, 0x80000003u) << url;
    EXPECT_EQ(v.systemError, 0u);
    EXPECT_EQ(std::string(e.file->GetFileName()), path);
  }
  EXPECT_FALSE(e.file->SetFileName("http://example.com/out.mp4", nullptr));
  ASSERT_TRUE(e.session->Close(nullptr));
}

// SetFileName and Open accept these paths, because the output is first created by Write. The
// reason then arrives as a system error, with the error code left at 0.
TEST(EncoderFailures, AnOutputThatCannotBeCreatedFailsTheFirstWrite) {
  mp4_test::TempDir dir;
  // The temporary stream is destroyed at the end of the statement, so the file exists and is
  // closed before the cases use it.
  std::ofstream(dir / "file") << "a file, not a folder";
  struct Case {
    std::string path;
    uint32_t systemError;
  };
  const Case cases[] = {
      {dir / "missing/out.mp4", platform::kErrorPathNotFound},  // a folder that does not exist
      {dir / "file/out.mp4", platform::kErrorPathNotFound},     // a file where a folder should be
      {dir.path().string(), platform::ErrorFromErrno(EISDIR)},
  };
  for (const Case& c : cases) {
    Encoder e({44100, 16, 2});
    ASSERT_TRUE(e.file->SetFileName(c.path.c_str(), nullptr));
    ASSERT_TRUE(e.session->Open(nullptr));
    const std::vector<int16_t> pcm = Signal(44100, 2, 4096);
    IStatus* status = nullptr;
    // 8192 bytes are 2048 stereo frames, half of the signal made above.
    EXPECT_FALSE(e.sink->Write(pcm.data(), 8192, 0, &status)) << c.path;
    const StatusValues v = Take(status);
    EXPECT_EQ(v.systemError, c.systemError) << c.path;
    EXPECT_EQ(v.errorCode, 0u);
    // Nothing was created, so the session is not open, yet Close still succeeds.
    EXPECT_FALSE(e.session->IsOpen());
    EXPECT_TRUE(e.session->Close(nullptr));
  }
}

TEST(EncoderFailures, ARefusedLibraryStreamLeavesTheFileOpenUntilClose) {
  mp4_test::TempDir dir;
  // Nine channels are more than the encoder library takes.
  Encoder e({44100, 16, 9});
  ASSERT_TRUE(e.file->SetFileName((dir / "nine.mp4").c_str(), nullptr));
  ASSERT_TRUE(e.session->Open(nullptr));
  const std::vector<int16_t> pcm(9 * 4096);
  IStatus* status = nullptr;
  // 9 * 4096 samples of two bytes make one Write of 73728 bytes, or 4096 frames of silence.
  EXPECT_FALSE(e.sink->Write(pcm.data(), static_cast<uint32_t>(pcm.size() * 2), 0, &status));
  const StatusValues v = Take(status);
  EXPECT_EQ(v.systemError, 0xFFFFFFFFu);
  EXPECT_EQ(v.errorCode, 0u);
  // Here the output already exists when the library refuses, so the session stays open until
  // Close, unlike after a failed creation.
  EXPECT_TRUE(e.session->IsOpen());
  // A second try is refused the same way, without leaking the first output.
  EXPECT_FALSE(e.sink->Write(pcm.data(), static_cast<uint32_t>(pcm.size() * 2), 0, nullptr));
  EXPECT_TRUE(e.session->Close(nullptr));
  EXPECT_FALSE(e.session->IsOpen());
  EXPECT_EQ(e.Format().channels, 9u);
}

// Looks at an encoder that never receives a Write: the file count is 1 before a name is set,
// SetFlags returns the flags it stored, and Open works without a file name.
TEST(EncoderLife, SlotsOfANewEncoderAndCloseWithoutAnExport) {
  Encoder e({48000, 16, 1});
  EXPECT_FALSE(e.session->IsOpen());
  EXPECT_EQ(e.file->GetFileCount(), 1);
  EXPECT_STREQ(e.file->GetFileName(), "");
  auto component = host::QueryRef<IComponentObject>(e.file.get());
  EXPECT_FALSE(component->GetComponent(nullptr));
  Ref<IPluginComponent> owner;
  ASSERT_TRUE(component->GetComponent(owner.out()));
  // Compares pointers: the owner must be the very exporter object the session holds.
  EXPECT_EQ(owner.get(), TheSession().Exporter());
  EXPECT_EQ(component->GetFlags(), 0u);
  EXPECT_EQ(component->SetFlags(0x1234), 0x1234u);
  EXPECT_EQ(component->GetFlags(), 0x1234u);
  // Close with nothing started, before and after Open.
  EXPECT_TRUE(e.session->Close(nullptr));
  EXPECT_TRUE(e.session->Open(nullptr));
  EXPECT_TRUE(e.session->Close(nullptr));
  EXPECT_EQ(e.Format().sampleRate, 48000u);
  EXPECT_EQ(e.Format().channels, 1u);
}

// Release without Close is how a host gives an export up: nothing of it is left.
TEST(EncoderLife, ReleasingAStartedEncoderLeavesNoFile) {
  mp4_test::TempDir dir;
  const std::string path = dir / "released.mp4";
  {
    Encoder e({44100, 16, 2});
    e.settings().aacProfile = kProfileLc;
    e.settings().sampleRate = 0;
    e.settings().exportAac = 1;
    ASSERT_TRUE(e.file->SetFileName(path.c_str(), nullptr));
    ASSERT_TRUE(e.session->Open(nullptr));
    ASSERT_TRUE(e.WriteAll(Signal(44100, 2, 30000), 12000));
    EXPECT_TRUE(e.session->IsOpen());
  }  // the last Release, without Close
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(EncoderLife, AFileUrlIsKeptAsPassedAndWrittenAtItsFile) {
  mp4_test::TempDir dir;
  const std::string path = dir / "url.mp4";
  const std::string url = "file://" + path;
  Encoder e({44100, 16, 2});
  ASSERT_TRUE(e.file->SetFileName(url.c_str(), nullptr));
  // The name is given back as the URL, unchanged; reading the durations from the plain path below
  // shows where the data went.
  EXPECT_EQ(std::string(e.file->GetFileName()), url);
  ASSERT_TRUE(e.session->Open(nullptr));
  ASSERT_TRUE(e.WriteAll(Signal(44100, 2, 3000), 12000));
  ASSERT_TRUE(e.session->Close(nullptr));
  const std::vector<uint32_t> d = AudioDurations(path);
  EXPECT_EQ(std::accumulate(d.begin(), d.end(), 0u), 3000u);
}

TEST(EncoderLife, AnotherExportAfterClose) {
  mp4_test::TempDir dir;
  Encoder e({44100, 16, 2});
  e.settings().aacProfile = kProfileLc;
  for (const char* name : {"first.mp4", "second.mp4"}) {
    ASSERT_TRUE(e.file->SetFileName((dir / name).c_str(), nullptr));
    ASSERT_TRUE(e.session->Open(nullptr));
    ASSERT_TRUE(e.WriteAll(Signal(44100, 2, 3000), 1000));
    ASSERT_TRUE(e.session->Close(nullptr));
    EXPECT_EQ(AudioDurations(dir / name), (std::vector<uint32_t>{0, 1024, 1024, 952})) << name;
  }
}

}  // namespace
