// quarn-host when an output cannot be written or a count is extreme: a failed run exits 1 and
// leaves what was at the output path as it was, with nothing of its own beside it.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/common/oracle_tools.h"

using mp4_test::MustRun;
using mp4_test::Quote;
using mp4_test::TempDir;

namespace {

const std::string kHost = std::string(QUARN_BUILD_DIR) + "/quarn-host";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The names in a folder, sorted.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Pcm {
  sf_count_t frames = -1;
  bool silent = true;
};
Pcm ReadPcm(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {};
  std::vector<short> all(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  sf_readf_short(f, all.data(), info.frames);
  sf_close(f);
  Pcm pcm{info.frames, true};
  for (short v : all) pcm.silent = pcm.silent && v == 0;
  return pcm;
}

class FailedOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUARN_REGISTRY_DIR", dir_.Path("registry").c_str(), 1);
    MustRun("mkdir -p " + Quote(Path("out")));
  }
  // Runs quarn-host; `limitBlocks` > 0 caps the size of any file it writes (in KiB), as a
  // full disk would, with the signal ignored so that the write fails instead.
  mp4_test::RunResult Host(const std::string& args, int limitBlocks = 0) {
    std::string prefix;
    if (limitBlocks > 0) prefix = "trap '' XFSZ; ulimit -f " + std::to_string(limitBlocks) + "; ";
    return mp4_test::Run("sh -c " + Quote(prefix + "exec " + kHost + " " + args + " </dev/null"));
  }
  std::string Path(const std::string& name) { return dir_.Path(name); }
  void MakeTone(const std::string& path, int rate, int channels, double seconds) {
    MustRun("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(rate) +
            ":duration=" + std::to_string(seconds) + " -ac " + std::to_string(channels) + " " + Quote(path));
  }
  TempDir dir_;
};

TEST_F(FailedOutput, DecodeCountsAtTheLimitsOfTheirRange) {
  MakeTone(Path("in.wav"), 44100, 2, 1);
  ASSERT_EQ(Host("encode " + Quote(Path("in.wav")) + " -o " + Quote(Path("in.mp4"))).status, 0);
  ASSERT_EQ(Host("decode " + Quote(Path("in.mp4")) + " " + Quote(Path("full.wav"))).status, 0);
  const uint64_t length = static_cast<uint64_t>(ReadPcm(Path("full.wav")).frames);
  ASSERT_EQ(length, 44100u);

  // Frame counts a byte count would overflow: the whole stream.
  for (const char* frames : {"4611686018427387904", "18446744073709551615"}) {
    auto r =
        Host("decode " + Quote(Path("in.mp4")) + " " + Quote(Path("all.wav")) + " -y --frames " + frames);
    EXPECT_EQ(r.status, 0) << frames << "\n" << r.output;
    EXPECT_EQ(static_cast<uint64_t>(ReadPcm(Path("all.wav")).frames), length) << frames;
  }
  // A count beyond 64 bits is refused, not taken as the largest one.
  for (const char* option : {"--from", "--frames"}) {
    auto r = Host("decode " + Quote(Path("in.mp4")) + " " + Quote(Path("x.wav")) + " " + option +
                  " 18446744073709551616");
    EXPECT_EQ(r.status, 2) << option << "\n" << r.output;
  }
  // A start at or past the end is refused, and no file is written: no audio of the last unit.
  const uint64_t past[] = {0, 1, static_cast<uint64_t>(1) << 31, static_cast<uint64_t>(1) << 63};
  for (uint64_t beyond : past) {
    const std::string from = std::to_string(length + beyond);
    auto r = Host("decode " + Quote(Path("in.mp4")) + " " + Quote(Path("end.wav")) + " --from " + from);
    EXPECT_EQ(r.status, 1) << from << "\n" << r.output;
    EXPECT_NE(r.output.find("past the end"), std::string::npos) << from << "\n" << r.output;
    EXPECT_FALSE(std::filesystem::exists(Path("end.wav"))) << from;
  }
}

TEST_F(FailedOutput, FailedDecodeLeavesTheOutputPathAsItWas) {
  MakeTone(Path("in.wav"), 44100, 2, 2);
  ASSERT_EQ(Host("encode " + Quote(Path("in.wav")) + " -o " + Quote(Path("in.mp4"))).status, 0);
  const std::string out = Path("out/old.wav");
  MustRun("printf 'earlier bytes' > " + Quote(out));
  // 64 KiB holds a third of the decoded stream.
  auto r = Host("decode " + Quote(Path("in.mp4")) + " " + Quote(out) + " -y", 64);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("old.wav"), std::string::npos) << r.output;
  EXPECT_TRUE(ReadAll(out) == "earlier bytes") << "the old file was changed";
  EXPECT_EQ(Listing(Path("out")), std::vector<std::string>{"old.wav"});

  // The same decode with room replaces it.
  ASSERT_EQ(Host("decode " + Quote(Path("in.mp4")) + " " + Quote(out) + " -y").status, 0);
  EXPECT_EQ(ReadPcm(out).frames, 88200);
  EXPECT_EQ(Listing(Path("out")), std::vector<std::string>{"old.wav"});
}

// A WAV of `frames` frames of a quiet ramp, written directly (rates ffmpeg would not make).
void WriteWav(const std::string& path, int rate, int channels, sf_count_t frames) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<short> pcm(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<short>(i % 2000);
  sf_writef_short(f, pcm.data(), frames);
  sf_close(f);
}

// An export that fails for whatever reason leaves the file that was at the output path byte for
// byte, and nothing of its own beside it.
TEST_F(FailedOutput, FailedExportLeavesTheOldFile) {
  MakeTone(Path("song.wav"), 44100, 2, 2);
  const std::string out = Path("out/song.mp4");
  struct Case {
    const char* what;
    int rate, channels;
    sf_count_t frames;
    int limitBlocks;  // > 0: the disk is full after this many KiB
  };
  const Case cases[] = {
      {"nine channels", 44100, 9, 44100, 0},
      {"1 Hz", 1, 2, 8, 0},
      {"384 kHz", 384000, 2, 384000, 0},
      {"a full disk", 44100, 2, 44100 * 20, 64},
  };
  for (const Case& c : cases) {
    // The file there before: a finished export of another input.
    ASSERT_EQ(Host("encode -y " + Quote(Path("song.wav")) + " -o " + Quote(out)).status, 0) << c.what;
    const std::string before = ReadAll(out);
    ASSERT_GT(before.size(), 1000u);
    WriteWav(Path("in.wav"), c.rate, c.channels, c.frames);
    auto r = Host("encode -y " + Quote(Path("in.wav")) + " -o " + Quote(out), c.limitBlocks);
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.output;
    EXPECT_NE(r.output.find("song.mp4"), std::string::npos) << c.what << "\n" << r.output;
    EXPECT_TRUE(ReadAll(out) == before) << c.what << ": the old file was changed";
    EXPECT_EQ(Listing(Path("out")), std::vector<std::string>{"song.mp4"}) << c.what;
  }
}

// A file the user may not write is not replaced (as Windows keeps a read-only file): system
// error 5. A file without any write permission stands for the read-only attribute, which binds
// the superuser too.
TEST_F(FailedOutput, ReadOnlyOutputIsRefused) {
  MakeTone(Path("song.wav"), 44100, 2, 1);
  const std::string out = Path("out/song.mp4");
  MustRun("printf 'not mine' > " + Quote(out) + " && chmod 444 " + Quote(out));
  auto r = Host("encode -y " + Quote(Path("song.wav")) + " -o " + Quote(out));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("system error 5"), std::string::npos) << r.output;
  EXPECT_TRUE(ReadAll(out) == "not mine");
  EXPECT_EQ(Listing(Path("out")), std::vector<std::string>{"song.mp4"});

  // Writable again, it is replaced.
  MustRun("chmod 640 " + Quote(out));
  ASSERT_EQ(Host("encode -y " + Quote(Path("song.wav")) + " -o " + Quote(out)).status, 0);
  EXPECT_GT(ReadAll(out).size(), 1000u);
  EXPECT_EQ(Listing(Path("out")), std::vector<std::string>{"song.mp4"});
}

// The last writes of an export happen in Close; their failure is the export's.
TEST_F(FailedOutput, EncodeOntoAFullDeviceFails) {
  MakeTone(Path("in.wav"), 44100, 2, 1);
  auto r = Host("encode " + Quote(Path("in.wav")) + " -o /dev/full");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("disk full"), std::string::npos) << r.output;
}

}  // namespace
