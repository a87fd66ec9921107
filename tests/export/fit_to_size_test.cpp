// Fit-to-size through the binary boundary: for sources from 10 s to 10 min of the music-like
// signal and a range of sizes, with and without a hint track, the file is at most the size
// and at least 97% of it. (Two hours are checked on the container alone, fit_container_test.)
// Where the size asks for more than the encoder library takes for the format, or for less,
// the export keeps to the library's highest rate, or fails saying why.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/export/fit_export.h"

using namespace export_test;

namespace {

std::vector<int16_t> Stereo(uint32_t rate, size_t frames) { return Signal(rate, 2, frames); }
std::vector<int16_t> Mono(uint32_t rate, size_t frames) { return Signal(rate, 1, frames); }

// One source length, size and profile, with and without a hint track: a case each, so that
// the long ones run beside the others.
struct Sized {
  double seconds;
  double megabytes;
  bool he;  // 60 s mono, which the dialog grants HE at up to 48 kbit/s
};

// Sizes inside the dialog's 2 to 56 KB per second.
constexpr Sized kSizes[] = {
    {10, 0.1, false}, {10, 0.5, false}, {60, 0.3, false}, {60, 0.5, false},
    {60, 1, false},   {60, 2, false},   {600, 20, false}, {60, 0.2, true},
};

class FilesFit : public ::testing::TestWithParam<std::tuple<Sized, bool>> {};

TEST_P(FilesFit, TheirSize) {
  mp4_test::TempDir dir;
  const auto [s, hint] = GetParam();
  const FitCase c{std::to_string(static_cast<int>(s.seconds)) + (s.he ? " s mono HE, " : " s stereo, ") +
                      MegabytesText(s.megabytes) + " MB" + (hint ? ", hint track" : ""),
                  s.megabytes, hint, s.he};
  ExpectFits(ExportFitted(s.he ? Mono : Stereo, s.seconds, 44100, s.he ? 1 : 2, c, dir / "fit.mp4"), c.what);
}

// Named like "Stereo60s_1MB_Hint" (a point in a size becomes "p").
std::string CaseName(const ::testing::TestParamInfo<FilesFit::ParamType>& info) {
  const auto [s, hint] = info.param;
  std::string mb = MegabytesText(s.megabytes);
  std::replace(mb.begin(), mb.end(), '.', 'p');
  return (s.he ? "MonoHe" : "Stereo") + std::to_string(static_cast<int>(s.seconds)) + "s_" + mb + "MB" +
         (hint ? "_Hint" : "");
}

INSTANTIATE_TEST_SUITE_P(FitToSize, FilesFit,
                         ::testing::Combine(::testing::ValuesIn(kSizes), ::testing::Bool()), CaseName);

// The audio's rate in bit/s: its bytes over its units' time.
double AudioBitRate(const std::string& path) {
  auto reader = mp4::Reader::Open(path);
  if (!reader) return 0;
  const uint32_t track = reader->FirstTrackOfType(mp4::FourCC("soun"));
  const mp4::TrackInfo* info = reader->TrackById(track);
  if (!info || info->sampleCount == 0) return 0;
  uint64_t bytes = 0;
  for (uint32_t id = 1; id <= info->sampleCount; ++id) bytes += reader->SampleAt(track, id)->size;
  // The track counts time at the output rate; each LC unit holds 1024 samples of it, whatever
  // duration the file gives the first and last.
  return 8.0 * static_cast<double>(bytes) * info->timeScale / (1024.0 * info->sampleCount);
}

// Sizes that leave more than the most an access unit may carry for the format: 6144 bits per
// channel and unit. The file then runs at that rate and stays under the size.
struct Capped {
  const char* what;
  uint32_t rate, channels;
  double megabytes;  // for 10 s
  bool downmix;
};
constexpr Capped kCapped[] = {
    {"mono 32000 Hz", 32000, 1, 0.35, false},           // 288 kbit/s asked, 192 the most
    {"mono 48000 Hz", 48000, 1, 0.4, false},            // at 44100 Hz: 328 asked, 264.6 the most
    {"stereo 8000 Hz", 8000, 2, 0.2, false},            // 168 asked, 96 the most
    {"stereo 16000 Hz", 16000, 2, 0.3, false},          // 248 asked, 192 the most
    {"stereo 32000 Hz to mono", 32000, 2, 0.35, true},  // 288 asked, 192 for one channel
    {"six channels 8000 Hz", 8000, 6, 0.5, false},      // 416 asked, 288 the most
};

TEST(FitToSize, AboveTheLibrarysHighestRateTheFileRunsAtItAndStaysUnder) {
  mp4_test::TempDir dir;
  constexpr double kSeconds = 10;
  for (const Capped& k : kCapped) {
    const std::string path = dir / "capped.mp4";
    const FitCase c{k.what, k.megabytes, false, false, k.downmix};
    Encoder e({k.rate, 16, k.channels});
    const FitResult derived = OpenFitted(e, kSeconds, c, path);
    const PcmFormat out = e.Format();
    ASSERT_TRUE(e.WriteAll(
        Signal(out.sampleRate, out.channels, static_cast<size_t>(kSeconds * out.sampleRate)), 1 << 16))
        << k.what;
    ASSERT_TRUE(e.session->Close(nullptr)) << k.what;
    const double highest = 6144.0 * out.channels * out.sampleRate / 1024;
    const double bitRate = AudioBitRate(path);
    const uint64_t size = std::filesystem::file_size(path);
    std::printf("%-26s %u Hz, %u ch: %.0f of at most %.0f bit/s, %llu of %llu bytes\n", k.what,
                out.sampleRate, out.channels, bitRate, highest, static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(derived.target));
    EXPECT_GT(derived.derivedBitRate * 1000.0, highest) << k.what << ": the size must ask for more";
    EXPECT_NEAR(bitRate, highest, highest * 0.01) << k.what;
    EXPECT_LE(size, derived.target) << k.what;
    EXPECT_EQ(e.settings().bitRate, derived.derivedBitRate) << k.what;
  }
}

// Sizes the dialog takes but whose audio would run below the lowest rate the library takes
// for the format (8 kbit/s per channel here) fail at the first write, saying so, and leave
// no file: a file at that rate would be larger than the size.
TEST(FitToSize, BelowTheLibrarysLowestRateTheExportFailsClearly) {
  mp4_test::TempDir dir;
  constexpr double kSeconds = 10;
  struct Small {
    const char* what;
    uint32_t channels;
    double megabytes;
  };
  // 16 kbit/s at 8000 Hz derived for stereo, 48 at 11025 Hz for six channels.
  for (const Small& k : {Small{"stereo", 2, 0.02}, Small{"six channels", 6, 0.05}}) {
    const std::string path = dir / "small.mp4";
    {
      Encoder e({44100, 16, k.channels});
      OpenFitted(e, kSeconds, {k.what, k.megabytes, false}, path);
      const PcmFormat out = e.Format();
      const std::vector<int16_t> pcm = Signal(out.sampleRate, out.channels, out.sampleRate);
      IStatus* status = nullptr;
      EXPECT_FALSE(e.sink->Write(pcm.data(), static_cast<uint32_t>(pcm.size() * 2), 0, &status)) << k.what;
      ASSERT_NE(status, nullptr) << k.what;
      const std::string message = status->GetMessage();
      EXPECT_EQ(status->GetSystemError(), kSystemErrorLibraryRefused) << k.what;
      EXPECT_NE(message.find("at least " + std::to_string(8 * k.channels) + ".0 kbit/s"), std::string::npos)
          << k.what << ": " << message;
      EXPECT_NE(message.find("a larger size fits"), std::string::npos) << k.what << ": " << message;
      status->Release();
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << k.what;
  }
}

}  // namespace
