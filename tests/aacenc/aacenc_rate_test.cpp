// The rates a stream spends: constant bit rates within 2% of the rate asked for; each
// variable-bit-rate level that uses one of the encoder's variable modes follows the signal
// (silence costs less than half of music), each other level keeps its calibrated rate. On
// recorded music (aacenc_music_test) every level's average lies inside the range its preset
// promises.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "aacenc/vbr_levels.h"
#include "tests/common/encoder_drive.h"

namespace quarn::aacenc_test {
namespace {

using encoder_drive::EncodeOptions;

// Long enough that the encoder's bit reservoir, full at the start, weighs under 1% of a rate.
constexpr double kSeconds = 20;
// Shorter for the levels: both program signals repeat their patterns within a few seconds.
constexpr double kLevelSeconds = 8;

/// Over the calls made, flush included: each call stands for one frame of time.
double CallRate(const encoder_drive::Encoded& e, int32_t sampleRate) {
  const double seconds = static_cast<double>(e.accessUnits.size()) * e.frameSamples / sampleRate;
  return static_cast<double>(e.bytes()) * 8 / seconds / 1000;
}

struct Row {
  std::string what;
  double kbps, low, high;
};

void Check(const Row& r) {
  if (r.high < 1e9) {
    std::printf("%-44s %7.2f kbit/s  (%.1f to %.1f)\n", r.what.c_str(), r.kbps, r.low, r.high);
  } else {
    std::printf("%-44s %7.2f kbit/s  (above %.1f)\n", r.what.c_str(), r.kbps, r.low);
  }
  EXPECT_GE(r.kbps, r.low) << r.what;
  EXPECT_LE(r.kbps, r.high) << r.what;
}

constexpr int32_t kLc = kAacEncProfileLc, kHe = kAacEncProfileHe;

// One case per row, so that the rows run side by side.
struct Constant {
  const char* name;  // of the case
  const char* signal;
  int32_t profile, bitRate;
  signals::Pcm (*make)();
};
const Constant kConstants[] = {
    {"LcMusic128", "music", kLc, 128, [] { return signals::MusicLike(44100, kSeconds); }},
    {"LcMusic256", "music", kLc, 256, [] { return signals::MusicLike(48000, kSeconds); }},
    {"LcSpeech96", "speech", kLc, 96, [] { return signals::SpeechLike(48000, kSeconds); }},
    {"LcSpeechMono40", "speech, mono", kLc, 40, [] { return signals::SpeechLike(32000, kSeconds, 1); }},
    {"LcNoise128", "noise to 16 kHz", kLc, 128, [] { return signals::LowpassNoise(44100, kSeconds, 16000); }},
    {"LcTone192", "tone", kLc, 192, [] { return signals::Tone(44100, kSeconds, 1000); }},
    {"LcSilence128", "silence", kLc, 128, [] { return signals::Silence(44100, kSeconds); }},
    {"HeMusic32", "music", kHe, 32, [] { return signals::MusicLike(44100, kSeconds); }},
    {"HeMusic64", "music", kHe, 64, [] { return signals::MusicLike(48000, kSeconds); }},
    {"HeSpeech64", "speech", kHe, 64, [] { return signals::SpeechLike(48000, kSeconds); }},
    {"HeNoise48", "noise to 16 kHz", kHe, 48, [] { return signals::LowpassNoise(44100, kSeconds, 16000); }},
    {"HeSilence48", "silence", kHe, 48, [] { return signals::Silence(48000, kSeconds); }},
};
void PrintTo(const Constant& c, std::ostream* os) { *os << c.name; }

class ConstantRate : public ::testing::TestWithParam<Constant> {};

TEST_P(ConstantRate, KeepsToItsRate) {
  const Constant& c = GetParam();
  const signals::Pcm pcm = c.make();
  EncodeOptions o;
  o.profile = c.profile;
  o.bitRate = c.bitRate;
  const auto encoded = encoder_drive::EncodeSignal(pcm, o);
  ASSERT_TRUE(encoded.opened);
  Check({std::string(c.profile == kHe ? "HE " : "LC ") + std::to_string(c.bitRate) + " constant, " + c.signal,
         CallRate(encoded, pcm.sampleRate), 0.98 * c.bitRate, 1.02 * c.bitRate});
}

INSTANTIATE_TEST_SUITE_P(AacEncRate, ConstantRate, ::testing::ValuesIn(kConstants),
                         [](const auto& info) { return std::string(info.param.name); });

// The remainder refines a constant rate below a kbit/s, as fitting to a size asks.
TEST(AacEncRate, RemainderAddsItsBitsPerSecond) {
  const signals::Pcm music = signals::MusicLike(44100, kSeconds);
  for (int32_t profile : {4, 5}) {
    EncodeOptions o;
    o.profile = profile;
    o.bitRate = 40;
    const double plain = CallRate(encoder_drive::EncodeSignal(music, o), 44100);
    o.bitRateRemainder = 900;
    const double refined = CallRate(encoder_drive::EncodeSignal(music, o), 44100);
    EXPECT_NEAR(refined - plain, 0.9, 0.15) << "profile " << profile;
  }
}

std::string LevelName(bool he, int level, int32_t quality) {
  const auto& promises = he ? encoder_drive::kHePromises : encoder_drive::kLcPromises;
  return std::string(he ? "HE" : "LC") + " level " + std::to_string(level) + " (" + promises[level].name +
         "), quality " + std::to_string(quality);
}

// Quality 9 turns the afterburner on ("High"), 6 leaves it off ("Fast"); one case per profile
// and quality.
struct Levels {
  const char* name;
  bool he;
  int32_t quality;
};
const Levels kLevels[] = {
    {"LcHigh", false, 9}, {"LcFast", false, 6}, {"HeHigh", true, 9}, {"HeFast", true, 6}};
void PrintTo(const Levels& l, std::ostream* os) { *os << l.name; }

class VariableLevels : public ::testing::TestWithParam<Levels> {};

TEST_P(VariableLevels, FollowTheSignalOrKeepTheirRate) {
  const bool he = GetParam().he;
  const int32_t quality = GetParam().quality;
  for (int level = 0; level < 8; ++level) {
    const aacenc::VbrLevel& setting = aacenc::VbrLevelFor(he, level);
    const int32_t rate = encoder_drive::VbrRates(he, level).front();
    EncodeOptions o;
    o.profile = he ? kHe : kLc;
    o.vbrMode = level + 3;
    o.quality = quality;
    const signals::Pcm music = signals::MusicLike(rate, kSeconds);
    const signals::Pcm silence = signals::Silence(rate, kLevelSeconds);
    const double musicKbps = CallRate(encoder_drive::EncodeSignal(music, o), rate);
    const double silenceKbps = CallRate(encoder_drive::EncodeSignal(silence, o), rate);
    const std::string what = LevelName(he, level, quality);
    if (setting.encoderMode != 0) {
      std::printf("%-44s music %6.1f, silence %5.1f kbit/s\n", what.c_str(), musicKbps, silenceKbps);
      EXPECT_LT(silenceKbps, musicKbps / 2) << what;
    } else {
      const double kbps = 2.0 * setting.bitRatePerChannel / 1000;
      Check({what + ", music", musicKbps, 0.98 * kbps, 1.02 * kbps});
      Check({what + ", silence", silenceKbps, 0.98 * kbps, 1.02 * kbps});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AacEncRate, VariableLevels, ::testing::ValuesIn(kLevels),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarn::aacenc_test
