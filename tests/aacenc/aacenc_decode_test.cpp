// What the encoder library makes, decoded with FAAD2 from the configuration the exporter
// writes: tones keep their frequency, music keeps its waveform, the bandwidth holds, channels
// keep their places, and the settings reach the encoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "tests/common/encoder_drive.h"
#include "tests/common/signals.h"
#include "tests/aacenc/analysis.h"
#include "tests/aacenc/faad_decoder.h"

namespace quarn::aacenc_test {
namespace {

using encoder_drive::EncodeOptions;
using encoder_drive::EncodeSignal;

constexpr int32_t kLc = kAacEncProfileLc;
constexpr int32_t kHe = kAacEncProfileHe;

Decoded EncodeAndDecode(const signals::Pcm& pcm, const EncodeOptions& o) {
  const auto encoded = EncodeSignal(pcm, o);
  EXPECT_TRUE(encoded.opened);
  const int32_t configuration = pcm.channels == 8 ? 7 : pcm.channels;
  Decoded d =
      Decode(encoded.accessUnits, AudioSpecificConfig(pcm.sampleRate, configuration, o.profile == kHe));
  EXPECT_EQ(d.error, "");
  return d;
}

TEST(AacEncDecode, ToneComesBackAtItsFrequencyAndRate) {
  struct Case {
    int32_t rate, channels, profile, bitRate, vbrMode;
  };
  const Case cases[] = {
      {44100, 2, kLc, 128, 0}, {48000, 2, kLc, 0, 7}, {48000, 1, kLc, 64, 0},
      {44100, 2, kHe, 48, 0},  {48000, 2, kHe, 0, 5}, {32000, 1, kHe, 24, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "profile " << c.profile << ", " << c.rate << " Hz, " << c.channels
                                    << " ch");
    EncodeOptions o;
    o.profile = c.profile;
    o.bitRate = c.bitRate;
    o.vbrMode = c.vbrMode;
    const Decoded d = EncodeAndDecode(signals::Tone(c.rate, 1.5, 1000, c.channels), o);
    ASSERT_EQ(d.sampleRate, static_cast<uint32_t>(c.rate)) << "decoded at another rate";
    const size_t start = static_cast<size_t>(c.rate) / 4;
    EXPECT_NEAR(ToneFrequency(d.pcm, 0, start, static_cast<size_t>(c.rate)), 1000.0, 1.0);
    const std::vector<double> power = PowerSpectrum(d.pcm, 0, start);
    const double tone = BandPower(power, c.rate, 950, 1050);
    EXPECT_GT(tone / BandPower(power, c.rate, 0, c.rate / 2.0), 0.99) << "energy away from the tone";
    EXPECT_GT(tone, 0.0);
  }
}

TEST(AacEncDecode, HighBandKeepsItsEnergy) {
  // Noise up to 16 kHz: what HE rebuilds with SBR and LC codes at 128 kbit/s comes back in
  // the 11-16 kHz band within 3 dB of the source.
  struct Case {
    int32_t profile, bitRate;
  };
  const signals::Pcm noise = signals::LowpassNoise(44100, 4, 16000);
  const std::vector<double> source = PowerSpectrum(noise, 0, 0);
  for (const Case& c : {Case{kHe, 48}, Case{kLc, 128}}) {
    EncodeOptions o;
    o.profile = c.profile;
    o.bitRate = c.bitRate;
    const Decoded d = EncodeAndDecode(noise, o);
    const std::vector<double> decoded = PowerSpectrum(d.pcm, 0, 0);
    const double ratioDb =
        10 * std::log10(BandPower(decoded, 44100, 11000, 16000) / BandPower(source, 44100, 11000, 16000));
    std::printf("profile %d, %d kbit/s: 11-16 kHz at %+.2f dB of the source\n", c.profile, c.bitRate,
                ratioDb);
    EXPECT_NEAR(ratioDb, 0.0, 3.0) << "profile " << c.profile;
  }
}

TEST(AacEncDecode, HeCoreFoldsNothingBack) {
  // A 15 kHz tone lies above the 11025 Hz that a 22050 Hz core carries; a core fed without
  // its decimating filter would give it back folded to 7050 Hz.
  EncodeOptions o;
  o.profile = kHe;
  o.bitRate = 64;
  const Decoded d = EncodeAndDecode(signals::Tone(44100, 1.0, 15000), o);
  const std::vector<double> spectrum = PowerSpectrum(d.pcm, 0, 8192);
  const double all = BandPower(spectrum, 44100, 0, 22050);
  ASSERT_GT(all, 0.0);
  EXPECT_LT(10 * std::log10(BandPower(spectrum, 44100, 6900, 7200) / all), -40.0);
}

TEST(AacEncDecode, MusicAt128kIsDelayAlignedAndReachesItsSnr) {
  // LC 128 kbit/s stereo, afterburner on: measured 18.9 dB on this 10-second signal.
  const signals::Pcm music = signals::MusicLike(44100, 10);
  const Decoded d = EncodeAndDecode(music, EncodeOptions{});
  ASSERT_EQ(d.pcm.channels, 2);
  // After the two priming calls the signal starts one frame into what FAAD2 gives out: the
  // exporter's frame timing (first unit dropped, second without time) rests on that delay.
  const size_t lag = FindDelay(music, d.pcm, 4096, 44100, 20000);
  EXPECT_EQ(lag, 1024u);
  const double snr = SnrDb(music, d.pcm, lag);
  std::printf("LC 128 kbit/s, music-like: SNR %.1f dB\n", snr);
  EXPECT_GT(snr, 15.0);
}

TEST(AacEncDecode, NothingAboveTheBandwidthSurvives) {
  struct Case {
    int32_t profile, bitRate, bandwidth;
  };
  const Case cases[] = {{kLc, 128, 5000}, {kLc, 128, 8000}, {kLc, 192, 12000}};
  const signals::Pcm noise = signals::WhiteNoise(44100, 3, 2, 0.2);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "profile " << c.profile << ", bandwidth " << c.bandwidth);
    EncodeOptions o;
    o.profile = c.profile;
    o.bitRate = c.bitRate;
    o.bandwidth = c.bandwidth;
    const Decoded d = EncodeAndDecode(noise, o);
    const std::vector<double> power = PowerSpectrum(d.pcm, 0, 4096);
    // Per hertz: the pass band against everything a band's width above the cutoff.
    const double pass = BandPower(power, 44100, 500, c.bandwidth * 0.9) / (c.bandwidth * 0.9 - 500);
    const double above = BandPower(power, 44100, c.bandwidth + 1000, 22050) / (22050 - c.bandwidth - 1000);
    EXPECT_LT(10 * std::log10(above / pass), -40.0);
  }
  // Without a bandwidth the encoder keeps far more than the narrowest of these.
  EncodeOptions open;
  const std::vector<double> power = PowerSpectrum(EncodeAndDecode(noise, open).pcm, 0, 4096);
  EXPECT_GT(10 * std::log10(BandPower(power, 44100, 6000, 11000) / BandPower(power, 44100, 500, 4500)), -3.0);
  // HE takes no bandwidth: its SBR rebuilds the band above the core the encoder chose.
  EncodeOptions he;
  he.profile = kHe;
  he.bitRate = 64;
  he.bandwidth = 6000;
  const std::vector<double> hePower = PowerSpectrum(EncodeAndDecode(noise, he).pcm, 0, 4096);
  EXPECT_GT(10 * std::log10(BandPower(hePower, 44100, 11000, 16000) / BandPower(hePower, 44100, 500, 4500)),
            -6.0);
}

TEST(AacEncDecode, ChannelsKeepTheirPlaces) {
  // Each channel carries its own tone and must come out of the decoder, which gives the AAC
  // element order, as the same speaker. Frames are in the common order, six channels in the
  // order the exporter's reorder gives them.
  enum Speaker { FL, FR, FC, LFE, BL, BR, SL, SR, BC };
  struct Case {
    std::vector<Speaker> in, out;
  };
  const Case cases[] = {
      {{FL}, {FL, FL}},  // FAAD2 gives mono as two equal channels
      {{FL, FR}, {FL, FR}},
      {{FL, FR, FC}, {FC, FL, FR}},
      {{FL, FR, FC, BC}, {FC, FL, FR, BC}},
      {{FL, FR, FC, BL, BR}, {FC, FL, FR, BL, BR}},
      {{FC, FL, FR, BL, BR, LFE}, {FC, FL, FR, BL, BR, LFE}},
      {{FL, FR, FC, LFE, BL, BR, SL, SR}, {FC, FL, FR, SL, SR, BL, BR, LFE}},
  };
  // The LFE element carries only low frequencies.
  auto hz = [](Speaker s) { return s == LFE ? 60.0 : 400.0 + 250.0 * static_cast<int>(s); };
  for (const Case& c : cases) {
    const int channels = static_cast<int>(c.in.size());
    SCOPED_TRACE(testing::Message() << channels << " channels");
    signals::Pcm pcm{48000, channels, {}};
    std::vector<signals::Pcm> tones;
    for (Speaker s : c.in) tones.push_back(signals::Tone(48000, 1.0, hz(s), 1, 0.4));
    pcm.samples.resize(tones[0].samples.size() * c.in.size());
    for (size_t n = 0; n < tones[0].samples.size(); ++n)
      for (size_t k = 0; k < c.in.size(); ++k) pcm.samples[n * c.in.size() + k] = tones[k].samples[n];
    EncodeOptions o;
    o.bitRate = 64 * channels;
    const Decoded d = EncodeAndDecode(pcm, o);
    ASSERT_EQ(d.pcm.channels, static_cast<int>(c.out.size()));
    for (int k = 0; k < d.pcm.channels; ++k)
      EXPECT_NEAR(ToneFrequency(d.pcm, k, 12000, 24000), hz(c.out[static_cast<size_t>(k)]), 2.0)
          << "output " << k;
  }
}

TEST(AacEncDecode, PnsAndAfterburnerSwitchesReachTheEncoder) {
  // The same arguments give the same units, so a difference comes from the switch alone.
  const signals::Pcm noise = signals::WhiteNoise(44100, 2, 2, 0.2);
  auto units = [&](int32_t usePns, int32_t quality) {
    EncodeOptions o;
    o.bitRate = 64;
    o.usePns = usePns;
    o.quality = quality;
    return EncodeSignal(noise, o).accessUnits;
  };
  const auto reference = units(0, 9);
  EXPECT_EQ(units(0, 9), reference);
  EXPECT_NE(units(1, 9), reference) << "PNS did not reach the encoder";
  EXPECT_NE(units(0, 6), reference) << "quality 6 did not turn the afterburner off";
  EXPECT_EQ(units(0, 48), reference) << "every quality from 9 up is the afterburner";
}

}  // namespace
}  // namespace quarn::aacenc_test
