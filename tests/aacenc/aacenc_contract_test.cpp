// What the exporter relies on from the encoder library's five functions: which streams open,
// the one-in, at-most-one-out discipline with its fixed delay, and refusals without harm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/encoder_drive.h"
#include "tests/common/signals.h"
#include "aacenc/aacenc32.h"
#include "platform/version_info.h"
#include "tests/aacenc/faad_decoder.h"
#include "tests/aacenc/sbr_extension.h"

namespace quarn::aacenc_test {
namespace {

using encoder_drive::EncodeOptions;
using encoder_drive::EncodeSignal;

constexpr int32_t kLc = kAacEncProfileLc;
constexpr int32_t kHe = kAacEncProfileHe;

struct OpenCall {
  int32_t sampleRate = 44100;
  int32_t bitRate = 128;
  int32_t channels = 2;
  int32_t vbrMode = 0;
  int32_t profile = kLc;
  int32_t bandwidth = 0;
  int32_t remainder = 0;  // bit/s beyond bitRate
  const char* text = "";
  uint32_t version = kAacEncContractVersion;
};

AacEncStream* Open(const OpenCall& c) {
  return aacStreamOpen32(0, 0, c.sampleRate, c.bitRate, c.channels, 0, c.vbrMode, c.profile, 0, c.bandwidth,
                         0, 9, c.remainder, 0, c.text, c.text, c.text, c.version);
}

/// True when the stream opened; it is closed again at once.
bool Opens(const OpenCall& c) {
  AacEncStream* s = Open(c);
  if (s == nullptr) return false;
  aacStreamClose32(s);
  aacStreamDestroy32(s);
  return true;
}

TEST(AacEncOpen, RefusesWhatItCannotEncode) {
  struct Case {
    const char* what;
    OpenCall call;
  };
  const Case cases[] = {
      {"another contract version", {.version = kAacEncContractVersion + 1}},
      {"null texts", {.text = nullptr}},
      {"no channels", {.channels = 0}},
      {"negative channels", {.channels = -2}},
      {"seven channels: no channel configuration", {.channels = 7}},
      {"nine channels", {.channels = 9}},
      {"rate 0", {.sampleRate = 0}},
      {"negative rate", {.sampleRate = -44100}},
      {"rate the encoder does not take", {.sampleRate = 37800}},
      {"rate above the table", {.sampleRate = 192000}},
      {"7350: the encoder does not take it", {.sampleRate = 7350, .bitRate = 8, .channels = 1}},
      {"HE at 12000: half of it has no index",
       {.sampleRate = 12000, .bitRate = 16, .channels = 1, .profile = kHe}},
      {"HE at 11025: odd", {.sampleRate = 11025, .bitRate = 16, .channels = 1, .profile = kHe}},
      {"HE at 8000", {.sampleRate = 8000, .bitRate = 8, .channels = 1, .profile = kHe}},
      {"vbrMode 1", {.vbrMode = 1}},
      {"vbrMode 2 (no quality chosen)", {.vbrMode = 2}},
      {"vbrMode 11", {.vbrMode = 11}},
      {"negative vbrMode", {.vbrMode = -1}},
      {"bit rate 0", {.bitRate = 0}},
      {"negative bit rate", {.bitRate = -128}},
      {"negative bandwidth", {.bandwidth = -1}},
      {"a remainder of a whole kbit/s", {.remainder = 1000}},
      {"negative remainder", {.remainder = -1}},
      {"remainder past the highest rate", {.bitRate = 529, .remainder = 201}},
  };
  for (const Case& c : cases) EXPECT_FALSE(Opens(c.call)) << c.what;
  // The same arguments with the faults taken out open.
  EXPECT_TRUE(Opens({}));
  EXPECT_TRUE(Opens({.sampleRate = 24000, .bitRate = 32, .channels = 1, .profile = kHe}));
}

TEST(AacEncOpen, ConstantBitRateRangeFollowsRateAndChannels) {
  // The lowest rate is 256 bits per channel and access unit, and at least 8 kbit/s per
  // channel; the highest is the 6144 bits per channel that an access unit may hold.
  struct Case {
    int32_t sampleRate, channels, profile;
    int32_t lowest, highest;  // kbit/s
  };
  const Case cases[] = {
      {44100, 2, kLc, 23, 529},                                                    // 22050 and 529200 bit/s
      {48000, 2, kLc, 24, 576}, {8000, 1, kLc, 8, 48}, {44100, 6, kLc, 67, 1587},  // 66150 and 1587600 bit/s
      {44100, 2, kHe, 16, 264},  // core 22050 Hz: 8 kbit/s per channel is the higher floor
      {96000, 1, kHe, 12, 288},  // core 48000 Hz: 12000 bit/s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz, " << c.channels << " ch, profile " << c.profile);
    OpenCall call{.sampleRate = c.sampleRate, .channels = c.channels, .profile = c.profile};
    call.bitRate = c.lowest;
    EXPECT_TRUE(Opens(call));
    call.bitRate = c.lowest - 1;
    EXPECT_FALSE(Opens(call));
    call.bitRate = c.highest;
    EXPECT_TRUE(Opens(call));
    call.bitRate = c.highest + 1;
    EXPECT_FALSE(Opens(call));
    // Variable bit rate does not read the bit rate.
    call.vbrMode = 6;
    EXPECT_TRUE(Opens(call));
    // The header's figures, to the bit per second, are the same limits: exporters keep to them.
    const AacEncBitRates rates = AacEncConstantBitRates(c.sampleRate, c.channels, c.profile);
    OpenCall exact{.sampleRate = c.sampleRate, .channels = c.channels, .profile = c.profile};
    for (const auto& [bitRate, opens] :
         {std::pair{rates.lowest, true}, std::pair{rates.lowest - 1, false}, std::pair{rates.highest, true},
          std::pair{rates.highest + 1, false}}) {
      exact.bitRate = bitRate / 1000;
      exact.remainder = bitRate % 1000;
      EXPECT_EQ(Opens(exact), opens) << bitRate << " bit/s";
    }
  }
}

TEST(AacEncOpen, EveryRateAndChannelCountIsAcceptedOrRefusedAsStated) {
  // LC takes every rate of the standard's table but its last, 7350 Hz, which the encoder does
  // not take; HE takes the rates whose half is in it too. Channels 1 to 6 and 8 have a channel
  // configuration; 7 has none.
  constexpr int32_t kRates[] = {7350,  8000,  11025, 12000, 16000, 22050, 24000,
                                32000, 44100, 48000, 64000, 88200, 96000};
  constexpr int32_t kHeRates[] = {16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000};
  for (int32_t profile : {kLc, kHe}) {
    for (int32_t rate : kRates) {
      const bool rateOk =
          profile == kLc ? rate != 7350
                         : std::find(std::begin(kHeRates), std::end(kHeRates), rate) != std::end(kHeRates);
      for (int32_t channels = 1; channels <= 8; ++channels) {
        SCOPED_TRACE(testing::Message()
                     << "profile " << profile << ", " << rate << " Hz, " << channels << " ch");
        EncodeOptions o;
        o.profile = profile;
        o.vbrMode = 6;
        const signals::Pcm tone = signals::Tone(rate, 0.2, rate / 16.0, channels);
        const auto encoded = EncodeSignal(tone, o);
        ASSERT_EQ(encoded.opened, rateOk && channels != 7);
        if (!encoded.opened) continue;
        // What opened really encodes: FAAD2 decodes it at the output rate with every channel.
        const Decoded d = Decode(encoded.accessUnits,
                                 AudioSpecificConfig(rate, channels == 8 ? 7 : channels, profile == kHe));
        EXPECT_EQ(d.error, "");
        EXPECT_EQ(d.sampleRate, static_cast<uint32_t>(rate));
        EXPECT_EQ(d.channels, channels == 1 ? 2 : channels);  // FAAD2 gives mono as two channels
        EXPECT_GE(d.pcm.frames(), tone.frames());
      }
    }
  }
}

/// Feeds `calls` frames of a tone and returns each call's byte count.
std::vector<uint32_t> ByteCounts(const OpenCall& call, int calls) {
  AacEncStream* s = Open(call);
  EXPECT_NE(s, nullptr);
  if (s == nullptr) return {};
  const int32_t frameSamples = call.profile == kHe ? 2048 : 1024;
  const signals::Pcm tone =
      signals::Tone(call.sampleRate, 1.0 * (calls + 1) * frameSamples / call.sampleRate, 440, call.channels);
  std::vector<uint8_t> out(kAacEncMaxAccessUnitBytes);
  std::vector<uint32_t> counts;
  for (int i = 0; i < calls; ++i) {
    uint32_t bytes = 12345;
    const int16_t* frame = tone.samples.data() + static_cast<size_t>(i) * frameSamples * call.channels;
    EXPECT_EQ(aacStreamEncodeFrame32(s, frame, out.data(), frameSamples * call.channels, &bytes), 1);
    counts.push_back(bytes);
  }
  aacStreamClose32(s);
  aacStreamDestroy32(s);
  return counts;
}

TEST(AacEncFrames, FirstAccessUnitComesOnTheSecondCallThenOnePerCall) {
  // The exporter drops the first outputs by count, so the delay must not vary.
  const OpenCall calls[] = {
      {},                                                    // LC, constant
      {.vbrMode = 7},                                        // LC, variable
      {.sampleRate = 48000, .bitRate = 64, .profile = kHe},  // HE, constant
      {.sampleRate = 32000, .channels = 1, .vbrMode = 4, .profile = kHe},
      {.sampleRate = 48000, .bitRate = 320, .channels = 6},
  };
  for (const OpenCall& call : calls) {
    SCOPED_TRACE(testing::Message() << "profile " << call.profile << ", vbrMode " << call.vbrMode << ", "
                                    << call.channels << " ch");
    const std::vector<uint32_t> counts = ByteCounts(call, 12);
    ASSERT_EQ(counts.size(), 12u);
    EXPECT_EQ(counts[0], 0u);
    for (size_t i = 1; i < counts.size(); ++i) EXPECT_GT(counts[i], 0u) << "call " << i + 1;
  }
}

TEST(AacEncFrames, RefusedCallsWriteNothingAndLeaveTheStreamWorking) {
  AacEncStream* s = Open({});
  ASSERT_NE(s, nullptr);
  std::vector<int16_t> frame(2048, 1000);
  std::vector<uint8_t> out(kAacEncMaxAccessUnitBytes, 0xEE);
  struct Case {
    const char* what;
    AacEncStream* stream;
    const int16_t* pcm;
    uint8_t* out;
    int32_t samples;
  };
  const Case cases[] = {
      {"null handle", nullptr, frame.data(), out.data(), 2048},
      {"null PCM", s, nullptr, out.data(), 2048},
      {"null buffer", s, frame.data(), nullptr, 2048},
      {"short frame", s, frame.data(), out.data(), 2047},
      {"half a frame", s, frame.data(), out.data(), 1024},
      {"long frame", s, frame.data(), out.data(), 4096},
      {"no samples", s, frame.data(), out.data(), 0},
      {"negative count", s, frame.data(), out.data(), -2048},
  };
  for (const Case& c : cases) {
    uint32_t bytes = 12345;
    EXPECT_EQ(aacStreamEncodeFrame32(c.stream, c.pcm, c.out, c.samples, &bytes), 0) << c.what;
    EXPECT_EQ(bytes, 0u) << c.what;
  }
  EXPECT_EQ(aacStreamEncodeFrame32(s, frame.data(), out.data(), 2048, nullptr), 0);
  EXPECT_EQ(out[0], 0xEE) << "a refused call wrote into the buffer";

  // The refusals did not count as frames: the delay is still one call.
  uint32_t bytes = 12345;
  EXPECT_EQ(aacStreamEncodeFrame32(s, frame.data(), out.data(), 2048, &bytes), 1);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(aacStreamEncodeFrame32(s, frame.data(), out.data(), 2048, &bytes), 1);
  EXPECT_GT(bytes, 0u);

  EXPECT_EQ(ResetSbrHeaders(s), 1);
  EXPECT_EQ(aacStreamClose32(s), 1);
  bytes = 12345;
  EXPECT_EQ(aacStreamEncodeFrame32(s, frame.data(), out.data(), 2048, &bytes), 0) << "frame after close";
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(aacStreamDestroy32(s), 1);

  EXPECT_EQ(ResetSbrHeaders(nullptr), 0);
  EXPECT_EQ(aacStreamClose32(nullptr), 0);
  EXPECT_EQ(aacStreamDestroy32(nullptr), 0);
}

/// Encodes `calls` frames of music, calling ResetSbrHeaders before the calls in `resets`
/// (numbered from 1); each call's unit.
std::vector<std::vector<uint8_t>> UnitsWithResets(const OpenCall& call, int calls,
                                                  const std::set<int>& resets) {
  AacEncStream* s = Open(call);
  EXPECT_NE(s, nullptr);
  if (s == nullptr) return {};
  const int32_t values = (call.profile == kHe ? 2048 : 1024) * call.channels;
  const signals::Pcm music =
      signals::MusicLike(call.sampleRate, 1.0 * calls * values / call.channels / call.sampleRate + 0.1);
  std::vector<int16_t> frame(static_cast<size_t>(values));
  std::vector<uint8_t> out(kAacEncMaxAccessUnitBytes);
  std::vector<std::vector<uint8_t>> units;
  for (int k = 1; k <= calls; ++k) {
    for (size_t i = 0; i < frame.size(); ++i) {
      const size_t at = static_cast<size_t>(k - 1) * frame.size() + i;
      frame[i] = call.channels == 2 ? music.samples[at] : music.samples[2 * at];
    }
    if (resets.count(k)) {
      EXPECT_EQ(ResetSbrHeaders(s), 1);
    }
    uint32_t bytes = 0;
    EXPECT_EQ(aacStreamEncodeFrame32(s, frame.data(), out.data(), values, &bytes), 1);
    units.emplace_back(out.begin(), out.begin() + bytes);
  }
  aacStreamClose32(s);
  aacStreamDestroy32(s);
  return units;
}

TEST(AacEncFrames, ResetSbrHeadersPutsTheHeaderIntoTheNextUnit) {
  // The exporter resets after its two priming calls and after its first frame; the encoder
  // itself repeats the header every tenth unit from its start.
  const std::set<int> resets = {3, 4, 17, 18, 31};
  const OpenCall calls[] = {
      {.bitRate = 48, .profile = kHe},
      {.sampleRate = 48000, .vbrMode = 6, .profile = kHe},
      {.sampleRate = 24000, .bitRate = 24, .channels = 1, .profile = kHe},
  };
  for (const OpenCall& call : calls) {
    SCOPED_TRACE(testing::Message() << call.sampleRate << " Hz, " << call.channels << " ch, vbrMode "
                                    << call.vbrMode);
    const auto plain = UnitsWithResets(call, 40, {});
    const auto reset = UnitsWithResets(call, 40, resets);
    ASSERT_EQ(reset.size(), 40u);
    std::string flags;  // one letter per unit: H header, . none, ? no SBR extension found
    for (size_t i = 1; i < reset.size(); ++i) {
      const std::optional<bool> flag = SbrHeaderFlag(reset[i]);
      flags += !flag ? '?' : *flag ? 'H' : '.';
    }
    SCOPED_TRACE("units 2 to 40: " + flags);
    for (size_t i = 1; i < reset.size(); ++i) {
      const int call = static_cast<int>(i) + 1;
      ASSERT_TRUE(SbrHeaderFlag(reset[i]).has_value()) << "call " << call;
      if (resets.count(call)) {
        EXPECT_TRUE(*SbrHeaderFlag(reset[i])) << "no header after the reset before call " << call;
      }
    }
    // Without the resets those units go without: the header is the reset's doing.
    EXPECT_FALSE(*SbrHeaderFlag(plain[2]));
    EXPECT_FALSE(*SbrHeaderFlag(plain[16]));
  }
  // LC carries no SBR: the reset changes nothing.
  EXPECT_EQ(UnitsWithResets({}, 12, {3, 4}), UnitsWithResets({}, 12, {}));
}

TEST(AacEncFrames, DestroyWithoutCloseFreesTheStream) {
  // The sanitizer build reports a leak if destroying an open stream keeps its encoder.
  AacEncStream* s = Open({});
  ASSERT_NE(s, nullptr);
  std::vector<int16_t> frame(2048, 0);
  std::vector<uint8_t> out(kAacEncMaxAccessUnitBytes);
  uint32_t bytes = 0;
  EXPECT_EQ(aacStreamEncodeFrame32(s, frame.data(), out.data(), 2048, &bytes), 1);
  EXPECT_EQ(aacStreamDestroy32(s), 1);
}

TEST(AacEncFrames, LargestUnitsStayInsideTheScratchBuffer) {
  // Eight channels of loud noise at the top rate and the highest bit rate give the largest
  // units the library makes: at most 6144 bits per channel, within the 49136-byte buffer.
  const signals::Pcm noise = signals::WhiteNoise(96000, 0.3, 8, 0.9);
  AacEncStream* s = Open({.sampleRate = 96000, .bitRate = 4608, .channels = 8});
  ASSERT_NE(s, nullptr);
  constexpr size_t kCanary = 64;
  std::vector<uint8_t> out(kAacEncMaxAccessUnitBytes + kCanary, 0xEE);
  uint32_t largest = 0;
  for (size_t at = 0; at + 8 * 1024 <= noise.samples.size(); at += 8 * 1024) {
    uint32_t bytes = 0;
    ASSERT_EQ(aacStreamEncodeFrame32(s, noise.samples.data() + at, out.data(), 8 * 1024, &bytes), 1);
    largest = std::max(largest, bytes);
  }
  aacStreamClose32(s);
  aacStreamDestroy32(s);
  EXPECT_GT(largest, 2000u);
  EXPECT_LE(largest, 8u * 6144 / 8);
  for (size_t i = kAacEncMaxAccessUnitBytes; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);
}

TEST(AacEncLibrary, CarriesTheProjectVersionAndExportsOnlyItsFunctions) {
  const auto version = platform::GetFileVersion(QUARN_BUILD_DIR "/libaacenc32.so");
  ASSERT_TRUE(version.has_value());
  const std::string text = std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
                           std::to_string(version->build) + "." + std::to_string(version->revision);
  EXPECT_EQ(text, QUARN_PROJECT_VERSION);

  // The functions are the only code the library exports.
  FILE* symbols = popen("nm -D --defined-only '" QUARN_BUILD_DIR "/libaacenc32.so'", "r");
  ASSERT_NE(symbols, nullptr);
  std::set<std::string> functions;
  char line[512];
  while (std::fgets(line, sizeof line, symbols) != nullptr) {
    char kind = 0;
    char name[400] = {};
    if (std::sscanf(line, "%*s %c %399s", &kind, name) == 2 && (kind == 'T' || kind == 'W'))
      functions.insert(name);
  }
  EXPECT_EQ(pclose(symbols), 0);
  const std::set<std::string> expected = {"aacStreamOpen32", "aacStreamEncodeFrame32", "ResetSbrHeaders",
                                          "aacStreamClose32", "aacStreamDestroy32"};
  EXPECT_EQ(functions, expected);
}

}  // namespace
}  // namespace quarn::aacenc_test
