// quarn-host end to end: the program a person uses, run as a separate process.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/common/child_process.h"
#include "tests/common/oracle_tools.h"

using mp4_test::MustRun;
using mp4_test::Quote;
using mp4_test::Run;
using mp4_test::TempDir;

namespace {

const std::string kHost = std::string(QUARN_BUILD_DIR) + "/quarn-host";

// Every run gets its own registry, so stored defaults of the machine play no part.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUARN_REGISTRY_DIR", dir_.Path("registry").c_str(), 1);
    setenv("QUARN_UI", "headless", 1);  // a dialog left to a person would wait for one
  }
  mp4_test::RunResult Host(const std::string& args) {
    return mp4_test::Run(kHost + " " + args + " </dev/null");
  }
  std::string Path(const std::string& name) { return dir_.Path(name); }
  TempDir dir_;
};

std::vector<float> ReadMono(const std::string& path, int* rate = nullptr, int* channels = nullptr) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {};
  std::vector<float> all(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  sf_readf_float(f, all.data(), info.frames);
  sf_close(f);
  if (rate) *rate = info.samplerate;
  if (channels) *channels = info.channels;
  std::vector<float> mono(static_cast<size_t>(info.frames));
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = all[i * static_cast<size_t>(info.channels)];
  return mono;
}

// Best normalised correlation of b against a over lags in [-maxLag, maxLag].
double BestCorrelation(const std::vector<float>& a, const std::vector<float>& b, int maxLag, int* lagOut) {
  double best = -1;
  for (int lag = -maxLag; lag <= maxLag; ++lag) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 4096; i + 4096 < a.size(); i += 3) {
      const long j = static_cast<long>(i) + lag;
      if (j < 0 || static_cast<size_t>(j) >= b.size()) continue;
      ab += a[i] * b[static_cast<size_t>(j)];
      aa += a[i] * a[i];
      bb += b[static_cast<size_t>(j)] * b[static_cast<size_t>(j)];
    }
    const double c = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
    if (c > best) {
      best = c;
      if (lagOut) *lagOut = lag;
    }
  }
  return best;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

void MakeInput(const std::string& path, double seconds, const std::string& tags) {
  MustRun(
      "ffmpeg -nostdin -v error -y -f lavfi -i \"aevalsrc='0.3*sin(2*PI*440*t)+0.2*sin(2*PI*660*t)|"
      "0.3*sin(2*PI*550*t)':s=44100:d=" +
      std::to_string(seconds) + "\" " + tags + " " + Quote(path));
}

TEST_F(Cli, EncodeInfoDecodeRoundTrip) {
  struct Case {
    const char* input;
    const char* tags;   // written into the input file
    const char* given;  // given on the command line
    const char* expectTitle;
    const char* expectArtist;
  };
  const Case cases[] = {
      {"tagged.wav", "-metadata title=FromWav -metadata artist=WavArtist", "", "FromWav", "WavArtist"},
      {"tagged.flac", "-metadata title=FromFlac -metadata artist=FlacArtist", "--title Given", "Given",
       "FlacArtist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string in = Path(c.input), mp4 = Path(std::string(c.input) + ".mp4");
    MakeInput(in, 4, c.tags);
    auto enc = Host("encode " + Quote(in) + " -o " + Quote(mp4) + " --preset 6 " + c.given);
    ASSERT_EQ(enc.status, 0) << enc.output;
    auto info = Host("info " + Quote(mp4));
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("44100 Hz, 16 bits, 2 channels"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find(std::string("title:       ") + c.expectTitle), std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find(std::string("artist:      ") + c.expectArtist), std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find("176400 frames"), std::string::npos) << info.output;  // 4 s at 44100

    const std::string wav = Path(std::string(c.input) + ".decoded.wav");
    auto dec = Host("decode " + Quote(mp4) + " " + Quote(wav));
    ASSERT_EQ(dec.status, 0) << dec.output;
    EXPECT_EQ(dec.output, "");  // no terminal: no progress
    int rate = 0, channels = 0;
    const auto original = ReadMono(in), decoded = ReadMono(wav, &rate, &channels);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(decoded.size(), original.size());
    int lag = 0;
    EXPECT_GT(BestCorrelation(original, decoded, 2048, &lag), 0.98) << "lag " << lag;
  }
}

// The tags as an independent MP4 tag reader sees them, by atom name ("\xC2\xA9nam" ...).
std::map<std::string, std::string> ParsleyTags(const std::string& path) {
  std::map<std::string, std::string> tags;
  const std::string listing = MustRun("AtomicParsley " + Quote(path) + " -t");
  const std::string head = "Atom \"", mid = "\" contains: ";
  for (size_t at = 0; (at = listing.find(head, at)) != std::string::npos;) {
    const size_t nameEnd = listing.find(mid, at);
    const size_t lineEnd = listing.find('\n', at);
    if (nameEnd == std::string::npos || nameEnd > lineEnd) break;
    tags[listing.substr(at + head.size(), nameEnd - at - head.size())] =
        listing.substr(nameEnd + mid.size(), lineEnd - nameEnd - mid.size());
    at = lineEnd;
  }
  return tags;
}

// On a UTF-8 locale the plug-in's texts are UTF-8: accents, CJK, Cyrillic and an emoji all
// reach the file (read back by two other tag readers) and come back through info, from the
// command line and from the input file (WAV, FLAC) alike.
TEST_F(Cli, TagTextsKeepEveryCharacterOnAUtf8Locale) {
  const std::string title = "Caf\xC3\xA9 Z\xC3\xBCrich",
                    artist = "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xAE\xE5\xA4\x9C",
                    album = "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
                    genre = "\xF0\x9F\x8E\xB7 Jazz";  // Café Zürich, 東京の夜, Москва, 🎷 Jazz
  const std::string mp4 = Path("tagged.mp4");
  MakeInput(Path("tagged.wav"), 1, "-metadata album=" + Quote(album));
  MakeInput(Path("tagged.flac"), 1, "-metadata album=" + Quote(album));
  const struct {
    const char* locale;
    const char* input;  // whose album tag comes along
  } cases[] = {{"C.UTF-8", "tagged.wav"}, {"de_DE.UTF-8", "tagged.flac"}, {"ja_JP.UTF-8", "tagged.wav"}};
  for (const auto& [locale, input] : cases) {
    SCOPED_TRACE(locale);
    const std::string in = Path(input);
    const std::string env = std::string("LC_ALL=") + locale + " ";
    auto enc = mp4_test::Run(env + kHost + " encode " + Quote(in) + " -o " + Quote(mp4) + " -y --title " +
                             Quote(title) + " --artist " + Quote(artist) + " --genre " + Quote(genre) +
                             " </dev/null");
    ASSERT_EQ(enc.status, 0) << enc.output;
    EXPECT_EQ(enc.output.find("warning"), std::string::npos) << enc.output;
    auto parsley = ParsleyTags(mp4);
    EXPECT_EQ(parsley["\xC2\xA9nam"], title);
    EXPECT_EQ(parsley["\xC2\xA9"
                      "ART"],
              artist);
    EXPECT_EQ(parsley["\xC2\xA9"
                      "alb"],
              album);
    EXPECT_EQ(parsley["\xC2\xA9gen"], genre);
    auto probed = mp4_test::ProbeTags(mp4);
    EXPECT_EQ(probed["title"], title);
    EXPECT_EQ(probed["album"], album);
    auto info = mp4_test::Run(env + kHost + " info " + Quote(mp4) + " </dev/null");
    ASSERT_EQ(info.status, 0) << info.output;
    for (const std::string& line : {"title:       " + title, "artist:      " + artist,
                                    "album:       " + album, "genre:       " + genre})
      EXPECT_NE(info.output.find(line + "\n"), std::string::npos) << line << "\n" << info.output;
  }
  // A file another tool wrote reads back the same way.
  MustRun("ffmpeg -nostdin -v error -y -i " + Quote(Path("tagged.wav")) +
          " -c:a aac -metadata title=" + Quote(artist) + " " + Quote(Path("other.mp4")));
  auto other = mp4_test::Run("LC_ALL=C.UTF-8 " + kHost + " info " + Quote(Path("other.mp4")) + " </dev/null");
  EXPECT_NE(other.output.find("title:       " + artist + "\n"), std::string::npos) << other.output;
}

// Under a legacy code page a tag it cannot hold is named with its characters, and nothing is
// encoded unless --lossy-tags lets them become '?'. What the code page holds passes whole.
TEST_F(Cli, TagsALegacyCodePageCannotHoldAreRefusedOrLossy) {
  struct Case {
    const char* locale;
    std::string extra;   // more options
    const char* inFile;  // the input's own artist
    int status;
    const char* warning;  // in the output, or empty for none
    const char* storedTitle;
    const char* storedArtist;
  };
  const std::string title = "Caf\xC3\xA9 \xD0\x9C\xD0\xB8\xD1\x80";  // Café Мир
  const Case cases[] = {
      {"ru_RU.CP1251", "", "Plain", 1,
       "the title tag \"Caf\xC3\xA9 \xD0\x9C\xD0\xB8\xD1\x80\" has characters that code page 1251 cannot "
       "hold: \xC3\xA9; nothing encoded",
       nullptr, nullptr},
      {"ru_RU.CP1251", "--lossy-tags", "Plain", 0, "(stored as '?')", "Caf? \xD0\x9C\xD0\xB8\xD1\x80",
       "Plain"},
      {"de_DE", "--lossy-tags", "\xE5\xB1\xB1", 0, "the artist tag", "Caf\xC3\xA9 ???", "?"},  // 山
      {"de_DE", "", "\xE5\xB1\xB1", 1, "code page 1252 cannot hold: \xD0\x9C\xD0\xB8\xD1\x80", nullptr,
       nullptr},
      {"ja_JP", "", "\xE5\xB1\xB1", 1, "cannot hold: \xC3\xA9", nullptr, nullptr},
  };
  const std::string in = Path("tagged.wav"), mp4 = Path("tagged.mp4");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.extra);
    std::remove(mp4.c_str());
    MakeInput(in, 1, "-metadata artist=" + Quote(c.inFile));
    auto enc =
        mp4_test::Run(std::string("LC_ALL=") + c.locale + " " + kHost + " encode " + Quote(in) + " -o " +
                      Quote(mp4) + " --title " + Quote(title) + " " + c.extra + " </dev/null");
    EXPECT_EQ(enc.status, c.status) << enc.output;
    EXPECT_NE(enc.output.find(c.warning), std::string::npos) << enc.output;
    if (!c.storedTitle) {
      EXPECT_FALSE(Exists(mp4));
      continue;
    }
    auto tags = ParsleyTags(mp4);
    EXPECT_EQ(tags["\xC2\xA9nam"], c.storedTitle);
    EXPECT_EQ(tags["\xC2\xA9"
                   "ART"],
              c.storedArtist);
  }
}

// Each channel of `path` by the tone among `tones` that is strongest in it (-1 when it cannot
// be read).
std::vector<int> ChannelTones(const std::string& path, const std::vector<int>& tones) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {-1};
  std::vector<float> all(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  sf_readf_float(f, all.data(), info.frames);
  sf_close(f);
  std::vector<int> found;
  const size_t n = static_cast<size_t>(info.channels), from = 8192, count = 8192;
  for (size_t c = 0; c < n; ++c) {
    double best = -1;
    int tone = -1;
    for (int hz : tones) {
      double re = 0, im = 0;
      for (size_t i = from; i < from + count && i * n + c < all.size(); ++i) {
        const double phase = 2 * M_PI * hz * static_cast<double>(i) / info.samplerate;
        re += all[i * n + c] * std::cos(phase);
        im += all[i * n + c] * std::sin(phase);
      }
      if (re * re + im * im > best) best = re * re + im * im, tone = hz;
    }
    found.push_back(tone);
  }
  return found;
}

// Decoded PCM is in the standard order of the file format, with the channel mask of the
// stream's channel configuration: the tone of each input channel comes back in its place, as
// the independent decoder puts it too, and ffprobe names the layout.
TEST_F(Cli, DecodedChannelsTakeTheirStandardPlaces) {
  struct Case {
    const char* layout;  // of the input, as ffmpeg names it
    int channels;
    int lfe;                // the LFE channel's index, or -1
    const char* wavLayout;  // ffprobe's name of the decoded WAV file's layout
  };
  // Mono is left out: the reader delivers a mono stream as two channels.
  const Case cases[] = {
      {"stereo", 2, -1, ""}, {"3.0", 3, -1, "3.0"}, {"4.0", 4, -1, "4.0"},
      {"5.0", 5, -1, "5.0"}, {"5.1", 6, 3, "5.1"},  {"7.1", 8, 3, "7.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    std::vector<int> tones;
    std::string expr;
    for (int k = 0; k < c.channels; ++k) {
      tones.push_back(k == c.lfe ? 80 : 300 + 200 * k);  // the LFE carries low tones only
      if (k) expr += '|';
      expr.append("0.3*sin(2*PI*").append(std::to_string(tones.back())).append("*t)");
    }
    const std::string in = Path(std::string("in-") + c.layout + ".wav"), mp4 = Path("layout.mp4");
    MustRun("ffmpeg -nostdin -v error -y -f lavfi -i \"aevalsrc='" + expr + "':s=48000:d=1:c=" + c.layout +
            "\" " + Quote(in));
    ASSERT_EQ(ChannelTones(in, tones), tones);
    auto enc = Host("encode " + Quote(in) + " -o " + Quote(mp4) + " -y --preset 6");  // LC: no SBR upmix
    ASSERT_EQ(enc.status, 0) << enc.output;
    EXPECT_NE(Host("dump " + Quote(mp4)).output.find("channels=" + std::to_string(c.channels) + " "),
              std::string::npos);
    MustRun("ffmpeg -nostdin -v error -y -i " + Quote(mp4) + " " + Quote(Path("other.wav")));
    EXPECT_EQ(ChannelTones(Path("other.wav"), tones), tones);
    for (const char* ext : {"wav", "flac"}) {
      const std::string out = Path(std::string("out.") + ext);
      auto dec = Host("decode " + Quote(mp4) + " " + Quote(out) + " -y");
      ASSERT_EQ(dec.status, 0) << dec.output;
      EXPECT_EQ(ChannelTones(out, tones), tones) << ext;
    }
    if (*c.wavLayout) {
      EXPECT_EQ(mp4_test::ProbeStream(Path("out.wav"), 0)["channel_layout"], c.wavLayout);
    }
  }
}

// Each output's line says what the export was made with; ffprobe sees the same profile, rate
// and channels in the file. --quiet prints nothing, -v adds the record.
TEST_F(Cli, EncodeTellsTheSettingsOfEachOutput) {
  MakeInput(Path("in.wav"), 2, "");  // stereo, 44100 Hz
  struct Case {
    const char* options;
    const char* line;     // after "in.wav -> out.mp4: "
    const char* profile;  // as ffprobe names it
    const char* rate;
  };
  const Case cases[] = {
      {"", "HE, VBR level 3 \"Streaming :: Medium\", 44100 Hz, 2 channels, bandwidth 15500 Hz", "HE-AAC",
       "44100"},
      {"--preset 6", "LC, CBR 128 kbit/s, 44100 Hz, 2 channels, bandwidth 15750 Hz", "LC", "44100"},
      {"--bitrate 32 --profile he --adts", "HE, CBR 32 kbit/s, 44100 Hz, 2 channels", "HE-AAC", "44100"},
      {"--vbr 1 --profile lc", "LC, VBR level 1", "LC", "32000"},
      {"--bitrate 64 --mono --hint",
       "HE, CBR 64 kbit/s, 44100 Hz, 1 channel, bandwidth by the encoder, hint track", "HE-AAC", "44100"},
      {"--size 0.1", "LC, fit to size, 408 kbit/s", "LC", "44100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string out = Path("out.mp4");
    auto r = Host("encode " + Quote(Path("in.wav")) + " -o " + Quote(out) + " -y " + c.options);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(Path("in.wav") + " -> " + out + ": " + c.line), std::string::npos) << r.output;
    auto stream = mp4_test::ProbeStream(out, 0);
    EXPECT_EQ(stream["profile"], c.profile);
    EXPECT_EQ(stream["sample_rate"], c.rate);
  }
  auto adts = Host("encode " + Quote(Path("in.wav")) + " -o " + Quote(Path("a.mp4")) + " --adts --preset 6");
  EXPECT_NE(adts.output.find(", ADTS file beside it"), std::string::npos) << adts.output;
  auto quiet =
      Host("encode " + Quote(Path("in.wav")) + " -o " + Quote(Path("q.mp4")) + " --quiet --preset 6");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.output, "");
  auto verbose = Host("encode " + Quote(Path("in.wav")) + " -o " + Quote(Path("v.mp4")) + " -v --preset 6");
  EXPECT_NE(verbose.output.find("\n  record: bitRate 128 reserved1 1 sampleRate 44100 vbrMode 0"),
            std::string::npos)
      << verbose.output;
}

// info names the profile and the channel layout; --json gives the same figures as one object
// per file, and components and defaults --show theirs, all read back by a JSON parser.
TEST_F(Cli, InfoAndJsonSayTheSameFigures) {
  MakeInput(Path("stereo.wav"), 1, "");
  MustRun("ffmpeg -nostdin -v error -y -f lavfi -i \"aevalsrc='0.1*sin(2*PI*440*t)':s=48000:d=1:c=5.1\" " +
          Quote(Path("six.wav")));
  const std::string title = "\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8E\xB7";  // 東京 🎷
  ASSERT_EQ(mp4_test::Run("LC_ALL=C.UTF-8 " + kHost + " encode " + Quote(Path("stereo.wav")) + " -o " +
                          Quote(Path("he.mp4")) + " --bitrate 32 --profile he --title " + Quote(title) +
                          " </dev/null")
                .status,
            0);
  ASSERT_EQ(Host("encode " + Quote(Path("six.wav")) + " -o " + Quote(Path("six.mp4")) + " --preset 6").status,
            0);
  const struct {
    const char* file;
    const char* profile;
    const char* layout;
    unsigned channels;
  } cases[] = {{"he.mp4", "HE", "stereo", 2}, {"six.mp4", "LC", "5.1", 6}};
  auto json = mp4_test::Run("LC_ALL=C.UTF-8 " + kHost + " info --json " + Quote(Path("he.mp4")) + " " +
                            Quote(Path("six.mp4")) + " </dev/null");
  ASSERT_EQ(json.status, 0) << json.output;
  std::vector<nlohmann::json> objects;
  for (size_t at = 0, end; (end = json.output.find('\n', at)) != std::string::npos; at = end + 1)
    objects.push_back(nlohmann::json::parse(json.output.substr(at, end - at), nullptr, false));
  ASSERT_EQ(objects.size(), 2u) << json.output;
  for (size_t i = 0; i < 2; ++i) {
    const auto& c = cases[i];
    const nlohmann::json& o = objects[i];
    SCOPED_TRACE(c.file);
    ASSERT_FALSE(o.is_discarded());
    auto text = Host("info " + Quote(Path(c.file)));
    EXPECT_NE(text.output.find(std::string("  profile:     ") + c.profile + "\n"), std::string::npos)
        << text.output;
    EXPECT_NE(text.output.find(std::string("  layout:      ") + c.layout + "\n"), std::string::npos)
        << text.output;
    EXPECT_EQ(o["file"], Path(c.file));
    EXPECT_EQ(o["profile"], c.profile);
    EXPECT_EQ(o["channelLayout"], c.layout);
    EXPECT_EQ(o["channels"], c.channels);
    EXPECT_NE(text.output.find(std::to_string(o["frames"].get<uint64_t>()) + " frames"), std::string::npos);
    EXPECT_NE(text.output.find("bit rate:    " + std::to_string(o["bitRate"].get<uint32_t>()) + " bps"),
              std::string::npos);
    EXPECT_NE(text.output.find("description: " + o["description"].get<std::string>()), std::string::npos);
  }
  EXPECT_EQ(objects[0]["title"], title);

  auto components = nlohmann::json::parse(Host("components --json").output, nullptr, false);
  ASSERT_FALSE(components.is_discarded());
  ASSERT_EQ(components["components"].size(), 2u);
  EXPECT_EQ(components["components"][0]["kind"], 3);
  EXPECT_EQ(components["components"][1]["kind"], 4);
  auto defaults = nlohmann::json::parse(Host("defaults --show --json").output, nullptr, false);
  ASSERT_FALSE(defaults.is_discarded());
  ASSERT_EQ(defaults["values"].size(), 10u);
  EXPECT_EQ(defaults["values"][0]["name"], "DefBitRate");
  EXPECT_EQ(defaults["values"][0]["value"], 64);
  EXPECT_EQ(defaults["values"][0]["stored"], true);  // the encodes' Exit stored them
  EXPECT_NE(defaults["values"][6]["meaning"].get<std::string>().find("every file is written optimised"),
            std::string::npos);
}

TEST_F(Cli, SeveralInputsConfiguredTogether) {
  MakeInput(Path("a.wav"), 2, "");
  MakeInput(Path("b.wav"), 3, "");
  MustRun("mkdir -p " + Quote(Path("out")));
  auto enc = Host("encode " + Quote(Path("a.wav")) + " " + Quote(Path("b.wav")) + " -d " +
                  Quote(Path("out")) + " --preset 1");
  ASSERT_EQ(enc.status, 0) << enc.output;
  for (const char* name : {"out/a.mp4", "out/b.mp4"}) {
    auto info = Host("info " + Quote(Path(name)));
    ASSERT_EQ(info.status, 0) << info.output;
    // Row 1 is HE at 32 kbit/s: the reader reports the SBR output rate.
    EXPECT_NE(info.output.find("44100 Hz"), std::string::npos) << info.output;
  }
}

TEST_F(Cli, SeekingDecodeMatchesTheFullDecode) {
  const std::string in = Path("in.wav"), mp4 = Path("in.mp4");
  MakeInput(in, 3, "");
  ASSERT_EQ(Host("encode " + Quote(in) + " -o " + Quote(mp4) + " --preset 6").status, 0);
  ASSERT_EQ(Host("decode " + Quote(mp4) + " " + Quote(Path("full.wav"))).status, 0);
  auto part = Host("decode " + Quote(mp4) + " " + Quote(Path("part.wav")) + " --from 44100 --frames 22050");
  ASSERT_EQ(part.status, 0) << part.output;
  const auto full = ReadMono(Path("full.wav")), slice = ReadMono(Path("part.wav"));
  ASSERT_EQ(slice.size(), 22050u);
  // The first access unit after a seek is decoded without its predecessor; from the second
  // on, the samples are the full decode's.
  double err = 0, ref = 0;
  for (size_t i = 2048; i < slice.size(); ++i) {
    const double d = slice[i] - full[44100 + i];
    err += d * d;
    ref += static_cast<double>(full[44100 + i]) * full[44100 + i];
  }
  EXPECT_LT(err, ref * 1e-4);
}

TEST_F(Cli, FailuresHaveClearMessagesAndStatuses) {
  std::string text = Path("notes.txt");
  MustRun("echo hello > " + Quote(text));
  MakeInput(Path("in.wav"), 1, "");
  MustRun("ffmpeg -nostdin -v error -y -f lavfi -i anullsrc=r=44100:cl=stereo -t 0 " +
          Quote(Path("empty.wav")));
  struct Case {
    std::string args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"info " + Quote(Path("missing.mp4")), 1, "system error 2: file not found"},
      {"info " + Quote(text), 1, "not an MPEG-4 file"},
      {"decode " + Quote(Path("missing.mp4")) + " " + Quote(Path("x.wav")), 1, "file not found"},
      {"encode " + Quote(Path("missing.wav")) + " -o " + Quote(Path("x.mp4")), 1, "missing.wav"},
      {"encode " + Quote(Path("in.wav")) + " -o " + Quote(Path("no/such/folder/x.mp4")), 1,
       "system error 3: folder not found"},
      {"encode " + Quote(Path("in.wav")) + " -o http://example.com/x.mp4", 1, "not a local file"},
      {"encode " + Quote(Path("empty.wav")) + " -o " + Quote(Path("empty.mp4")), 1, "no audio to encode"},
      {"info", 2, "usage"},
      {"decode a.mp4 b.ogg", 2, ".wav, .flac or .aiff"},
      {"encode " + Quote(Path("in.wav")) + " -o x.mp4 --bogus", 2, "unknown option"},
      {"frobnicate", 2, "unknown command"},
  };
  for (const auto& c : cases) {
    auto r = Host(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
}

// `quarn-host decode MP4 OUT` on a pseudo-terminal, of the given size with COLUMNS unset, or
// of the default size with the environment as it is: what the terminal showed, how it ended.
test_process::TerminalRun DecodeOnTerminal(const std::string& mp4, const std::string& out,
                                           std::optional<test_process::TerminalSize> size) {
  test_process::Program decode{kHost, {"decode", mp4, out}};
  if (size) decode.environment["COLUMNS"] = std::nullopt;
  return test_process::RunOnTerminal(decode, size);
}

TEST_F(Cli, ProgressOnlyOnATerminal) {
  const std::string in = Path("in.wav"), mp4 = Path("in.mp4");
  MakeInput(in, 2, "");
  ASSERT_EQ(Host("encode " + Quote(in) + " -o " + Quote(mp4)).status, 0);
  const auto [seen, ending] = DecodeOnTerminal(mp4, Path("tty.wav"), std::nullopt);
  EXPECT_TRUE(ending.Exited(0)) << ending << "\n" << seen;
  EXPECT_NE(seen.find("decode in ["), std::string::npos) << seen;
  EXPECT_NE(seen.find("100%"), std::string::npos) << seen;
}

TEST_F(Cli, DefaultsAreEditedAndStoredPerUser) {
  auto before = Host("defaults --show");
  ASSERT_EQ(before.status, 0) << before.output;
  EXPECT_NE(before.output.find(
                "DefBitRate           64     kbit/s (constant bit rate and fit to size) (not stored: "
                "built-in default)"),
            std::string::npos)
      << before.output;
  EXPECT_NE(
      before.output.find("DefVbrMode           6      quality 3 \"Streaming :: Medium\" (LC variable, HE "
                         "variable)"),
      std::string::npos)
      << before.output;
  auto edit = Host("defaults --preset 6");  // CBR 128 kbit/s LC, then OK; Exit saves
  ASSERT_EQ(edit.status, 0) << edit.output;
  auto after = Host("defaults --show");
  EXPECT_NE(after.output.find("DefBitRate           128    kbit/s (constant bit rate and fit to size)\n"),
            std::string::npos)
      << after.output;
  EXPECT_NE(after.output.find("DefAacProfile        4      LC (Low Complexity)\n"), std::string::npos)
      << after.output;
  // The next export starts from them: 128 kbit/s constant bit rate.
  MakeInput(Path("in.wav"), 2, "");
  ASSERT_EQ(Host("encode " + Quote(Path("in.wav")) + " -o " + Quote(Path("in.mp4"))).status, 0);
  auto info = Host("info " + Quote(Path("in.mp4")));
  const size_t at = info.output.find("bit rate:    ");
  ASSERT_NE(at, std::string::npos) << info.output;
  const int bps = std::atoi(info.output.c_str() + at + 13);
  EXPECT_NEAR(bps, 128000, 128000 * 0.1) << info.output;
}

// The temporary folders of unfinished outputs anywhere below `folder`.
std::string Leftovers(const std::string& folder) {
  return mp4_test::Run("find " + Quote(folder) + " -name '.quarn-*'").output;
}

uint64_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

TEST_F(Cli, RefusalsLeaveNoFileBehind) {
  MakeInput(Path("in.wav"), 1, "");
  MustRun("mkdir -p " + Quote(Path("sub")) + " && cp " + Quote(Path("in.wav")) + " " +
          Quote(Path("sub/in.wav")));
  MustRun("ln -s in.wav " + Quote(Path("link.wav")) + " && ln " + Quote(Path("in.wav")) + " " +
          Quote(Path("hard.mp4")));
  MustRun("echo old > " + Quote(Path("taken.mp4")) + " && echo old > " + Quote(Path("taken.wav")));
  MustRun("echo hello > " + Quote(Path("notes.txt")) + " && mkfifo " + Quote(Path("fifo.mp4")));
  ASSERT_EQ(Host("encode " + Quote(Path("in.wav")) + " -o " + Quote(Path("in.mp4")) + " --preset 6").status,
            0);
  const uint64_t inputSize = FileSize(Path("in.wav"));
  const std::string in = Quote(Path("in.wav"));
  struct Case {
    std::string args;
    int status;
    const char* message;
    std::string mustNotExist;  // besides any temporary folder
  };
  const Case cases[] = {
      {"encode " + in + " -o " + in, 2, "the output is the input", ""},
      {"encode " + in + " -o " + Quote(Path("link.wav")), 2, "the output is the input", ""},
      {"encode " + in + " -o " + Quote(Path("hard.mp4")), 2, "the output is the input", ""},
      {"encode " + in + " " + Quote(Path("sub/in.wav")) + " -d " + Quote(Path("out")), 2, "would both write",
       Path("out")},
      {"encode " + in + " " + in + " -d " + Quote(Path("out")), 2, "would both write", Path("out")},
      {"encode " + in + " -o " + Quote(Path("taken.mp4")), 1, "exists (-y replaces it, -n skips it)", ""},
      {"encode " + in + " -o -", 2, "'-' is none", Path("-")},
      {"encode " + in + " -o", 2, "-o needs a value", ""},
      {"encode " + in + " -o " + Quote(Path("x.mp4")) + " -y -n", 2, "contradict", Path("x.mp4")},
      {"encode " + in + " -o " + Quote(Path("x.mp4")) + " --preset 99", 2, "--preset takes a row",
       Path("x.mp4")},
      {"encode " + in + " -o " + Quote(Path("x.mp4")) + " --bitrate 100", 2, "one of the dialog's rates",
       Path("x.mp4")},
      {"encode " + in + " -o " + Quote(Path("x.mp4")) + " --vbr", 2, "--vbr needs a value", Path("x.mp4")},
      {"encode " + in + " -o " + Quote(Path("x.mp4")) + " --size 0.001", 2, "can't be achieved",
       Path("x.mp4")},
      // Inside the dialog's bounds, but too small for the file around the lowest rate.
      {"encode " + in + " -o " + Quote(Path("x.mp4")) + " --size 0.002", 1, "a larger size fits",
       Path("x.mp4")},
      {"encode " + in + " -o " + Quote(Path("x.mp4")) + " --settings", 1, "no display available",
       Path("x.mp4")},
      {"encode " + Quote(Path("missing.wav")) + " -o " + Quote(Path("x.mp4")), 1,
       "system error 2: file not found", Path("x.mp4")},
      {"defaults --preset 99", 2, "--preset takes a row", ""},
      {"defaults", 1, "no display available", ""},
      {"decode " + Quote(Path("in.mp4")) + " " + Quote(Path("taken.wav")), 1, "exists", ""},
      {"decode " + Quote(Path("in.mp4")) + " " + Quote(Path("x.wav")) + " --from 44100", 1, "past the end",
       Path("x.wav")},
      {"decode " + Quote(Path("in.mp4")) + " " + Quote(Path("x.wav")) + " --frames", 2,
       "--frames needs a value", Path("x.wav")},
      {"decode " + Quote(Path("missing.mp4")) + " " + Quote(Path("x.wav")), 1,
       "system error 2: file not found", Path("x.wav")},
      {"dump " + Quote(Path("notes.txt")), 1, "not an MP4 file", ""},
      {"details " + Quote(Path("in.mp4")), 1, "no display available", ""},
  };
  for (const auto& c : cases) {
    auto r = Host(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    if (!c.mustNotExist.empty()) {
      EXPECT_FALSE(Exists(c.mustNotExist)) << c.args;
    }
    EXPECT_EQ(Leftovers(Path("")), "") << c.args;
    EXPECT_EQ(FileSize(Path("in.wav")), inputSize) << c.args;
    EXPECT_EQ(FileSize(Path("taken.mp4")), 4u) << c.args;
    EXPECT_EQ(FileSize(Path("taken.wav")), 4u) << c.args;
  }
}

// A size shared by inputs of other formats: the mono one at 32000 Hz cannot take the stereo
// ones' rate, runs at its highest and comes out smaller.
TEST_F(Cli, FitToSizeKeepsEachFormatWithinWhatTheEncoderTakes) {
  MakeInput(Path("a.wav"), 2, "");
  MakeInput(Path("b.wav"), 2, "");
  MustRun("ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=2:sample_rate=32000 -ac 1 " +
          Quote(Path("mono.wav")));
  auto r = Host("encode " + Quote(Path("a.wav")) + " " + Quote(Path("mono.wav")) + " " +
                Quote(Path("b.wav")) + " -d " + Quote(Path("out")) + " --size 0.2");
  ASSERT_EQ(r.status, 0) << r.output;
  constexpr uint64_t kSize = 205 * 1024;  // 0.2 MB in whole KB of the dialog
  for (const char* name : {"out/a.mp4", "out/b.mp4", "out/mono.mp4"}) {
    const uint64_t size = FileSize(Path(name));
    EXPECT_GT(size, 0u) << name;
    EXPECT_LE(size * 3, kSize) << name << ": each input is a third of the length";
  }
  EXPECT_LT(FileSize(Path("out/mono.mp4")), FileSize(Path("out/a.mp4")));
  EXPECT_EQ(mp4_test::ProbeStream(Path("out/mono.mp4"), 0)["sample_rate"], "32000");
}

// --force-name writes a file under a name of another format's, in the format it would write.
TEST_F(Cli, ForcedNamesKeepTheFormat) {
  MakeInput(Path("in.wav"), 1, "");
  ASSERT_EQ(
      Host("encode " + Quote(Path("in.wav")) + " -o " + Quote(Path("audio.wav")) + " --force-name").status,
      0);
  EXPECT_EQ(mp4_test::MustRun("ffprobe -v error -show_entries format=format_name -of csv=p=0 " +
                              Quote(Path("audio.wav"))),
            "\"mov,mp4,m4a,3gp,3g2,mj2\"\n");  // csv quotes a value with commas
  ASSERT_EQ(
      Host("decode " + Quote(Path("audio.wav")) + " " + Quote(Path("pcm.mp4")) + " --force-name").status, 0);
  EXPECT_EQ(mp4_test::MustRun("ffprobe -v error -show_entries format=format_name -of csv=p=0 " +
                              Quote(Path("pcm.mp4"))),
            "wav\n");
}

// The plug-in saves the defaults at its Exit and reports nothing: a hive that cannot take them
// is found before the dialog runs, exit 1 with the system's reason.
TEST_F(Cli, DefaultsThatCannotBeStoredFail) {
  struct Case {
    const char* hive;  // what is made at the hive's place
    const char* reason;
  };
  const Case cases[] = {
      {"mkdir", "access denied"},
      {"truncate -s 5M", "file too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hive);
    const std::string registry = Path(std::string("hive-") + c.hive[0]);
    MustRun("mkdir -p " + Quote(registry) + " && " + c.hive + " " + Quote(registry + "/user.reg"));
    auto r = mp4_test::Run("QUARN_REGISTRY_DIR=" + Quote(registry) + " " + kHost +
                           " defaults --preset 4 </dev/null");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(std::string("the defaults cannot be stored in the user registry hive: ")),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
  }
}

TEST_F(Cli, ExistingOutputsAreReplacedWithYesAndSkippedWithNo) {
  MakeInput(Path("a.wav"), 1, "");
  MakeInput(Path("b.wav"), 1, "");
  MustRun("mkdir -p " + Quote(Path("out")) + " && echo old > " + Quote(Path("out/a.mp4")));
  const std::string both = Quote(Path("a.wav")) + " " + Quote(Path("b.wav")) + " -d " + Quote(Path("out"));
  auto skip = Host("encode " + both + " -n");
  ASSERT_EQ(skip.status, 0) << skip.output;
  EXPECT_EQ(FileSize(Path("out/a.mp4")), 4u);  // left alone, quietly
  EXPECT_EQ(skip.output.find("a.wav"), std::string::npos) << skip.output;
  EXPECT_NE(skip.output.find("b.wav -> "), std::string::npos) << skip.output;
  auto replace = Host("encode " + both + " -y");
  ASSERT_EQ(replace.status, 0) << replace.output;
  EXPECT_EQ(Host("info " + Quote(Path("out/a.mp4"))).status, 0);
  EXPECT_EQ(Leftovers(Path("")), "");
  // decode the same way
  MustRun("echo old > " + Quote(Path("a.wav.wav")));
  EXPECT_EQ(Host("decode " + Quote(Path("out/a.mp4")) + " " + Quote(Path("a.wav.wav")) + " -n").status, 0);
  EXPECT_EQ(FileSize(Path("a.wav.wav")), 4u);
  EXPECT_EQ(Host("decode " + Quote(Path("out/a.mp4")) + " " + Quote(Path("a.wav.wav")) + " -y").status, 0);
  EXPECT_GT(FileSize(Path("a.wav.wav")), 44100u);
}

// A replaced output keeps the permissions of the file it replaces, sidecars too.
TEST_F(Cli, ReplacedOutputsKeepTheirPermissions) {
  MakeInput(Path("in.wav"), 1, "");
  ASSERT_EQ(Host("encode " + Quote(Path("in.wav")) + " -o " + Quote(Path("in.mp4")) + " --preset 6").status,
            0);
  struct Case {
    const char* replaced;  // made 0640 before the run
    std::string args;
  };
  const Case cases[] = {
      {"out.mp4", "encode " + Quote(Path("in.wav")) + " -o " + Quote(Path("out.mp4")) + " -y"},
      {"out.aac", "encode " + Quote(Path("in.wav")) + " -o " + Quote(Path("out.mp4")) + " -y --adts"},
      {"out.wav", "decode " + Quote(Path("in.mp4")) + " " + Quote(Path("out.wav")) + " -y"},
  };
  for (const auto& c : cases) {
    const std::string replaced = Path(c.replaced);
    MustRun("echo old > " + Quote(replaced) + " && chmod 0640 " + Quote(replaced));
    auto r = Host(c.args);
    ASSERT_EQ(r.status, 0) << c.args << "\n" << r.output;
    struct stat st {};
    ASSERT_EQ(stat(replaced.c_str(), &st), 0) << c.args;
    EXPECT_GT(static_cast<uint64_t>(st.st_size), 4u) << c.args;  // the new file, not the old one
    EXPECT_EQ(st.st_mode & 07777, 0640u) << c.args;
  }
}

TEST_F(Cli, BatchGoesOnPastABadInputAndSumsUp) {
  MakeInput(Path("a.wav"), 2, "");
  MakeInput(Path("c.wav"), 2, "");
  MustRun("echo not audio > " + Quote(Path("b.wav")));
  auto r = Host("encode " + Quote(Path("a.wav")) + " " + Quote(Path("b.wav")) + " " + Quote(Path("c.wav")) +
                " -d " + Quote(Path("new/out")) + " --jobs 2 --preset 6");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("1 of 3 inputs failed: " + Path("b.wav")), std::string::npos) << r.output;
  EXPECT_EQ(Host("info " + Quote(Path("new/out/a.mp4"))).status, 0);
  EXPECT_EQ(Host("info " + Quote(Path("new/out/c.mp4"))).status, 0);
  EXPECT_FALSE(Exists(Path("new/out/b.mp4")));
  EXPECT_EQ(Leftovers(Path("")), "");
}

TEST_F(Cli, ACutFileDecodesWithAnHonestResult) {
  MakeInput(Path("in.wav"), 10, "");
  ASSERT_EQ(Host("encode " + Quote(Path("in.wav")) + " -o " + Quote(Path("in.mp4")) + " --preset 6").status,
            0);
  // The box tree is at the front: cutting the end loses media data only, which the tables
  // still list, so the reader refuses the file.
  MustRun("truncate -s " + std::to_string(FileSize(Path("in.mp4")) / 2) + " " + Quote(Path("in.mp4")));
  auto r = Host("decode " + Quote(Path("in.mp4")) + " " + Quote(Path("cut.wav")));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("the file is damaged"), std::string::npos) << r.output;
  EXPECT_FALSE(Exists(Path("cut.wav")));
}

TEST_F(Cli, HelpAndVersion) {
  struct Case {
    const char* args;
    const char* text;
  };
  const Case cases[] = {
      {"help encode", "usage: quarn-host encode"},
      {"encode --help", "--bitrate KBPS"},
      {"info --help", "usage: quarn-host info"},
      {"dump --help", "usage: quarn-host dump"},
      {"decode -h", "--from FRAME"},
      {"help", "defaults"},
      {"--version", "plug-in 1."},
      {"--list-presets", "CBR/Stereo - 128 Kb/s [LC AAC]"},
  };
  for (const auto& c : cases) {
    auto r = Host(c.args);
    EXPECT_EQ(r.status, 0) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.text), std::string::npos) << c.args << "\n" << r.output;
  }
  auto version = Host("--version");
  EXPECT_NE(version.output.find("encoder library 1."), std::string::npos) << version.output;
  auto presets = Host("--list-presets");
  EXPECT_NE(presets.output.find("constant 128 kbit/s, LC, encoder quality High, PNS off"), std::string::npos)
      << presets.output;
  EXPECT_NE(presets.output.find("Transcoding :: Ultra"), std::string::npos) << presets.output;
  // Which quality levels vary their rate, and the constant rate of those that do not.
  for (const char* text :
       {"\"Extreme :: High\" (variable), LC", "\"Audiophile :: Highest\" (constant 205 kbit/s stereo), LC",
        "Tape :: Lowest           LC variable, HE constant 35 kbit/s stereo"})
    EXPECT_NE(presets.output.find(text), std::string::npos) << text << "\n" << presets.output;
}

// Every option with a value takes it joined as --name=value too; a switch refuses one.
TEST_F(Cli, OptionsTakeJoinedValues) {
  MakeInput(Path("in.wav"), 2, "");
  const std::string in = Quote(Path("in.wav")), mp4 = Quote(Path("joined.mp4"));
  auto enc =
      Host("encode " + in + " -o " + mp4 + " --bitrate=96 --profile=lc --title=Joined --jobs=2 --rate=32000");
  ASSERT_EQ(enc.status, 0) << enc.output;
  EXPECT_NE(enc.output.find("LC, CBR 96 kbit/s, 32000 Hz"), std::string::npos) << enc.output;
  EXPECT_EQ(mp4_test::ProbeTags(Path("joined.mp4"))["title"], "Joined");
  auto dec = Host("decode " + mp4 + " " + Quote(Path("part.wav")) + " --from=32000 --frames=1000");
  ASSERT_EQ(dec.status, 0) << dec.output;
  EXPECT_EQ(ReadMono(Path("part.wav")).size(), 1000u);
  EXPECT_EQ(Host("defaults --preset=6").status, 0);
  struct Case {
    std::string args;
    const char* message;
  };
  const Case cases[] = {
      {"encode " + in + " -o " + Quote(Path("x.mp4")) + " --mono=1", "--mono takes no value (--mono=1)"},
      {"encode " + in + " -o " + Quote(Path("x.mp4")) + " --bitrate=", "one of the dialog's rates"},
      {"decode " + mp4 + " " + Quote(Path("x.wav")) + " -y=1", "unknown option '-y=1'"},
      {"defaults --show=yes", "--show takes no value"},
  };
  for (const auto& c : cases) {
    auto r = Host(c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
  }
  EXPECT_FALSE(Exists(Path("x.mp4")));
}

// Whether `text` holds `option` as a word of its own ("-o" not inside "--other").
bool HasOption(const std::string& text, const std::string& option) {
  auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
  for (size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
    const size_t end = at + option.size();
    if ((at == 0 || !isName(text[at - 1])) && (end == text.size() || !isName(text[end]))) return true;
  }
  return false;
}

// The help of each command is its option table: every option it lists is in the man page and
// in the completion of that command.
TEST_F(Cli, ManPageAndCompletionKnowEveryOptionOfTheHelp) {
  std::string man = MustRun("cat " + Quote(std::string(QUARN_SOURCE_DIR) + "/host/cli/quarn-host.1"));
  for (size_t at; (at = man.find("\\-")) != std::string::npos;) man.erase(at, 1);  // "\\-" is "-"
  const std::string completion =
      MustRun("cat " + Quote(std::string(QUARN_SOURCE_DIR) + "/host/cli/quarn-host.bash-completion"));
  for (const char* command : {"encode", "decode", "defaults", "info", "components"}) {
    SCOPED_TRACE(command);
    auto help = Host(std::string("help ") + command);
    ASSERT_EQ(help.status, 0);
    // The completion's words for the command: its line of the case, "encode) options=...".
    std::string words;
    for (size_t at = 0, end; (end = completion.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = completion.substr(at, end - at);
      const size_t paren = line.find(") options=");
      if (paren == std::string::npos) continue;
      const size_t first = line.find_first_not_of(' ');
      const std::string labels = std::string("|").append(line, first, paren - first).append("|");
      if (labels.find(std::string("|").append(command).append("|")) != std::string::npos) words = line;
    }
    ASSERT_NE(words, "");
    size_t options = 0;
    for (size_t at = 0, end; (end = help.output.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = help.output.substr(at, end - at);
      if (line.rfind("  -", 0) != 0) continue;
      // "  -q, --quiet   text": the names before the text.
      const std::string names = line.substr(2, line.find("  ", 2) - 2);
      for (size_t from = 0; from < names.size();) {
        const size_t stop = names.find_first_of(" ,", from);
        const std::string name = names.substr(from, stop - from);
        if (name.size() > 1 && name[0] == '-') {
          ++options;
          EXPECT_TRUE(HasOption(man, name)) << name << " is not in the man page";
          EXPECT_TRUE(HasOption(words, name)) << name << " is not in the completion";
        }
        from = stop == std::string::npos ? names.size() : names.find_first_not_of(" ,", stop);
        if (from == std::string::npos || names[from] != '-') break;
      }
    }
    EXPECT_GT(options, 0u);
  }
}

// The bar in a pseudo-terminal of each width: redrawn in place on one line, never wider.
TEST_F(Cli, ProgressFitsTheTerminal) {
  const std::string in = Path("a-rather-long-name-for-an-input-file-that-will-not-fit.wav");
  const std::string mp4 = Path("long.mp4");
  MakeInput(in, 20, "");
  ASSERT_EQ(Host("encode " + Quote(in) + " -o " + Quote(mp4) + " --preset 6").status, 0);
  for (int width : {40, 80, 200}) {
    SCOPED_TRACE(width);
    const auto [seen, ending] = DecodeOnTerminal(mp4, Path("tty" + std::to_string(width) + ".wav"),
                                                 test_process::TerminalSize{width, 24});
    ASSERT_TRUE(ending.Exited(0)) << ending << "\n" << seen;
    // One line: the only line end is the last thing written.
    const size_t end = seen.find_first_of('\n');
    ASSERT_NE(end, std::string::npos) << seen;
    EXPECT_EQ(seen.find_first_not_of("\r\n", end), std::string::npos) << seen;
    size_t draws = 0;
    size_t at = 0;
    while ((at = seen.find('\r', at)) != std::string::npos) {
      const size_t next = seen.find_first_of("\r\n", at + 1);
      std::string draw = seen.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
      const size_t erase = draw.find("\033[K");
      if (erase != std::string::npos) draw.erase(erase);
      if (!draw.empty()) {
        ++draws;
        EXPECT_LT(draw.size(), static_cast<size_t>(width)) << draw;
        EXPECT_NE(draw.find("left"), std::string::npos) << draw;
      }
      at = next == std::string::npos ? seen.size() : next;
    }
    EXPECT_GE(draws, 1u) << seen;
    EXPECT_NE(seen.find("100%"), std::string::npos) << seen;
  }
}

// Installed into a prefix, the host finds its plug-in there and works from anywhere.
TEST_F(Cli, InstalledHostEncodesAndDecodes) {
  const std::string prefix = Path("prefix");
  MustRun("cmake --install " + Quote(QUARN_BUILD_DIR) + " --prefix " + Quote(prefix) + " >/dev/null");
  for (const char* file :
       {"bin/quarn-host", "lib/quarn/aac.so", "lib/quarn/libaacenc32.so", "lib/quarn/libquarn-platform.so",
        "share/man/man1/quarn-host.1", "share/bash-completion/completions/quarn-host"})
    EXPECT_TRUE(Exists(prefix + "/" + file)) << file;
  MakeInput(Path("in.wav"), 2, "");
  MustRun("mkdir -p " + Quote(Path("elsewhere")));
  const std::string installed =
      "cd " + Quote(Path("elsewhere")) + " && env -u QUARN_PLUGIN " + prefix + "/bin/quarn-host ";
  auto enc = mp4_test::Run(installed + "encode ../in.wav -o in.mp4 --preset 6 </dev/null");
  ASSERT_EQ(enc.status, 0) << enc.output;
  auto dec = mp4_test::Run(installed + "decode in.mp4 in.wav </dev/null");
  ASSERT_EQ(dec.status, 0) << dec.output;
  EXPECT_EQ(ReadMono(Path("elsewhere/in.wav")).size(), ReadMono(Path("in.wav")).size());
  auto version = mp4_test::Run(installed + "--version");
  EXPECT_NE(version.output.find(prefix + "/bin/../lib/quarn/aac.so"), std::string::npos) << version.output;
}

// Adding audio to an existing video file happens in the file itself (the plug-in keeps the
// video); without --mux-video the file is an existing output like any other.
TEST_F(Cli, MuxVideoAddsToTheVideoFileInPlace) {
  MakeInput(Path("in.wav"), 2, "");
  mp4_test::MakeVideoFile(Path("video.mp4"), 2, false);
  auto refused = Host("encode " + Quote(Path("in.wav")) + " -o " + Quote(Path("video.mp4")) + " --preset 6");
  EXPECT_EQ(refused.status, 1) << refused.output;
  auto mixed =
      Host("encode " + Quote(Path("in.wav")) + " -o " + Quote(Path("video.mp4")) + " --preset 6 --mux-video");
  ASSERT_EQ(mixed.status, 0) << mixed.output;
  EXPECT_EQ(mp4_test::ProbeStream(Path("video.mp4"), 0)["codec_type"], "video");
  EXPECT_EQ(mp4_test::ProbeStream(Path("video.mp4"), 1)["codec_type"], "audio");
  EXPECT_EQ(Leftovers(Path("")), "");
}

// Ctrl-C stops the encode and leaves neither the output nor its temporary folder.
TEST_F(Cli, InterruptedEncodeLeavesNothing) {
  const std::string in = Path("long.wav"), out = Path("long.mp4");
  MakeInput(in, 240, "");
  test_process::Child encode({kHost, {"encode", in, "-o", out, "--preset", "6"}});
  ASSERT_TRUE(encode.Started());
  usleep(700 * 1000);
  encode.Signal(SIGINT);
  const test_process::Ending ending = encode.Wait();
  // Caught, it exits 130; before the handler is in place the signal ends it outright.
  EXPECT_TRUE(ending.Exited(130) || ending.EndedBy(SIGINT)) << ending;
  EXPECT_FALSE(Exists(out));
  EXPECT_EQ(Leftovers(Path("")), "");
}

// Ctrl-C during a decode: exit 130, neither the output nor its temporary folder left.
TEST_F(Cli, InterruptedDecodeLeavesNothing) {
  const std::string in = Path("long.wav"), mp4 = Path("long.mp4"), out = Path("out");
  MakeInput(in, 120, "");
  ASSERT_EQ(Host("encode " + Quote(in) + " -o " + Quote(mp4) + " --preset 6").status, 0);
  MustRun("mkdir -p " + Quote(out));
  const std::string wav = out + "/long.wav";
  test_process::Child decode({kHost, {"decode", mp4, wav}});
  ASSERT_TRUE(decode.Started());
  for (int i = 0; i < 2000 && Leftovers(out).empty(); ++i) usleep(2 * 1000);
  usleep(20 * 1000);  // the handler is in place once the output is open
  decode.Signal(SIGINT);
  const test_process::Ending ending = decode.Wait();
  EXPECT_TRUE(ending.Exited(130)) << ending;
  EXPECT_FALSE(Exists(wav));
  EXPECT_EQ(Leftovers(out), "");
}

// A decode waiting for the reader of a FIFO output gives way to SIGINT and SIGTERM, and the
// FIFO stays what it is.
TEST_F(Cli, DecodeWaitingForAFifoCanBeInterrupted) {
  MakeInput(Path("in.wav"), 1, "");
  ASSERT_EQ(Host("encode " + Quote(Path("in.wav")) + " -o " + Quote(Path("in.mp4")) + " --preset 6").status,
            0);
  const std::string fifo = Path("fifo.wav"), mp4 = Path("in.mp4");
  MustRun("mkfifo " + Quote(fifo));
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    test_process::Child decode({kHost, {"decode", mp4, fifo, "-y"}});
    ASSERT_TRUE(decode.Started());
    usleep(300 * 1000);
    decode.Signal(signal);
    std::optional<test_process::Ending> ending = decode.WaitFor(3);
    if (!ending) {
      decode.Signal(SIGKILL);
      ending = decode.Wait();
      ADD_FAILURE() << "the decode did not end";
    }
    EXPECT_TRUE(ending->EndedBy(signal) || ending->Exited(130)) << *ending;
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
}

// quarn-host in shell pipelines: standard input to encode (the length unknown until its end),
// standard output from decode (streamed WAV into a pipe, the true sizes into a file), and a
// FIFO at the output name written into, not replaced.
TEST_F(Cli, PipelinesBothWays) {
  const std::string host = Quote(kHost), mp4 = Quote(Path("piped.mp4"));
  const std::string tone =
      "ffmpeg -nostdin -v error -f lavfi -i \"aevalsrc='0.3*sin(2*PI*440*t)|0.3*sin(2*PI*550*t)':"
      "s=44100:d=3\" -f wav - 2>/dev/null | ";
  auto enc = mp4_test::Run(tone + host + " encode - -o " + mp4 + " --preset 6 --title Piped");
  ASSERT_EQ(enc.status, 0) << enc.output;
  auto info = Host("info " + mp4);
  EXPECT_NE(info.output.find("132300 frames"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("title:       Piped"), std::string::npos) << info.output;

  ASSERT_EQ(Host("decode " + mp4 + " " + Quote(Path("file.wav"))).status, 0);
  const std::string pcm = " -f s16le - | md5sum";
  const std::string reference = MustRun("ffmpeg -v error -i " + Quote(Path("file.wav")) + pcm);
  auto piped = mp4_test::Run(host + " decode " + mp4 + " - </dev/null | ffmpeg -v error -i -" + pcm);
  ASSERT_EQ(piped.status, 0) << piped.output;
  EXPECT_EQ(piped.output, reference);
  // Redirected into a file, the header gets its sizes: the same bytes as the staged file.
  ASSERT_EQ(mp4_test::Run(host + " decode " + mp4 + " - </dev/null >" + Quote(Path("stdout.wav"))).status, 0);
  EXPECT_EQ(MustRun("cmp " + Quote(Path("file.wav")) + " " + Quote(Path("stdout.wav")) + " && echo same"),
            "same\n");

  MustRun("mkfifo " + Quote(Path("fifo.wav")));
  auto fifo =
      mp4_test::Run("(cat " + Quote(Path("fifo.wav")) + " >" + Quote(Path("from-fifo.wav")) + " &) && " +
                    host + " decode " + mp4 + " " + Quote(Path("fifo.wav")) + " -y </dev/null && sleep 0.2");
  ASSERT_EQ(fifo.status, 0) << fifo.output;
  struct stat st {};
  ASSERT_EQ(lstat(Path("fifo.wav").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(MustRun("ffmpeg -v error -i " + Quote(Path("from-fifo.wav")) + pcm), reference);

  struct Case {
    std::string command;
    const char* message;
  };
  const Case refusals[] = {
      {tone + host + " encode - -o " + Quote(Path("sized.mp4")) + " --size 1",
       "standard input does not tell it"},
      {host + " encode - - -d " + Quote(Path("out")) + " </dev/null",
       "'-' (standard input) can be given only once"},
      {host + " decode - " + Quote(Path("x.wav")) + " </dev/null", "the MP4 input must be a file"},
  };
  for (const auto& r : refusals) {
    auto run = mp4_test::Run(r.command + " 2>&1");
    EXPECT_EQ(run.status, 2) << r.command << "\n" << run.output;
    EXPECT_NE(run.output.find(r.message), std::string::npos) << run.output;
  }
  EXPECT_FALSE(Exists(Path("sized.mp4")));
  EXPECT_FALSE(Exists(Path("out")));
}

// A kill -9 mid-encode leaves its temporary folder; the next encode beside it removes that,
// and only that: not a folder a live process holds the lock of, not one without a lock, not
// a link to a folder, and nothing outside our own pattern.
TEST_F(Cli, KilledEncodeLeftoversGoAtTheNextEncode) {
  const std::string in = Path("long.wav"), out = Path("out");
  MakeInput(in, 240, "");
  MakeInput(Path("short.wav"), 1, "");
  MustRun("mkdir -p " + Quote(out));
  test_process::Child encode({kHost, {"encode", in, "-o", out + "/long.mp4", "--preset", "6"}});
  ASSERT_TRUE(encode.Started());
  for (int i = 0; i < 100 && Leftovers(out).empty(); ++i) usleep(50 * 1000);
  usleep(300 * 1000);  // into the encode
  encode.Signal(SIGKILL);
  const test_process::Ending ending = encode.Wait();
  ASSERT_NE(ending.signal, 0) << ending;
  const std::string killed = Leftovers(out);
  ASSERT_NE(killed, "");

  // What must stay: a folder whose lock a live owner (this process) holds, a folder without a
  // lock, a link to a folder with an unheld lock, a file of the pattern, and folders with
  // unheld locks outside it (upper case, too short).
  MustRun(
      "cd " + Quote(out) +
      " && mkdir .quarn-0000a11e .quarn-0000b0cc .quarn-0000ABCD .quarn-00000 elsewhere" +
      " && touch .quarn-0000a11e/.quarn-0000a11e.lock .quarn-0000a11e/long.mp4 .quarn-0000b0cc/long.mp4" +
      " .quarn-0000ABCD/.quarn-0000ABCD.lock .quarn-00000/.quarn-00000.lock elsewhere/.quarn-0000cccc.lock" +
      " elsewhere/keep .quarn-0000ffff && ln -s elsewhere .quarn-0000cccc");
  const int held = open((out + "/.quarn-0000a11e/.quarn-0000a11e.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

  ASSERT_EQ(Host("encode " + Quote(Path("short.wav")) + " -o " + Quote(out + "/short.mp4")).status, 0);
  close(held);
  EXPECT_EQ(
      mp4_test::Run("cd " + Quote(out) + " && find . | LC_ALL=C sort").output,
      ".\n./.quarn-00000\n./.quarn-00000/.quarn-00000.lock\n./.quarn-0000ABCD\n"
      "./.quarn-0000ABCD/.quarn-0000ABCD.lock\n./.quarn-0000a11e\n./.quarn-0000a11e/.quarn-0000a11e.lock\n"
      "./.quarn-0000a11e/long.mp4\n./.quarn-0000b0cc\n./.quarn-0000b0cc/long.mp4\n./.quarn-0000cccc\n"
      "./.quarn-0000ffff\n./elsewhere\n./elsewhere/.quarn-0000cccc.lock\n./elsewhere/keep\n./short.mp4\n")
      << "killed run left " << killed;
}

}  // namespace

// The bytes of a file ("" when it cannot be read).
std::string Contents(const std::string& path) { return mp4_test::Run("cat " + Quote(path)).output; }

// --mux-video never replaces its target, -y or not: a file that is not an MP4 video the plug-in
// can add audio to is refused and kept, and so is one with an AAC track unless --add-track.
TEST_F(Cli, MuxVideoNeverReplacesItsTarget) {
  MakeInput(Path("in.wav"), 1, "");
  const std::string good = Path("good.mp4");
  mp4_test::MakeVideoFile(good, 2, false, "-movflags faststart");
  const std::string video = Contents(good);
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::FILE* f = std::fopen(Path(name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return Path(name);
  };
  auto patched = [&](const std::string& name, const std::string& box, size_t offset, char value) {
    std::string bytes = video;
    const size_t at = bytes.find(box);
    EXPECT_NE(at, std::string::npos) << box;
    if (at != std::string::npos) bytes[at + offset] = value;
    return write(name, bytes);
  };
  mp4_test::MakeVideoFile(Path("fragmented.mp4"), 2, false, "-movflags frag_keyframe+empty_moov");
  mp4_test::MakeAacFile(Path("audio-only.mp4"), 1, 44100, 2);
  const std::string refused[] = {
      write("truncated.mp4", video.substr(0, video.size() * 2 / 3)),
      patched("bad-stsc.mp4", "stsc", 4 + 4 + 4 + 3, 0),
      Path("fragmented.mp4"),
      Path("audio-only.mp4"),
      write("notes.mp4", "not an MPEG-4 file\n"),
  };
  for (const std::string& target : refused) {
    const std::string before = Contents(target);
    for (const char* yes : {"", " -y"}) {
      SCOPED_TRACE(target + yes);
      auto r = Host("encode " + Quote(Path("in.wav")) + " -o " + Quote(target) + " --mux-video" + yes);
      EXPECT_EQ(r.status, 1) << r.output;
      EXPECT_NE(r.output.find("not an MP4 video the plug-in can add audio to"), std::string::npos)
          << r.output;
      EXPECT_EQ(Contents(target), before);
    }
  }

  // One AAC track in, a second one only when asked for.
  const std::string in = Quote(Path("in.wav")) + " -o " + Quote(good) + " --mux-video";
  ASSERT_EQ(Host("encode " + in).status, 0);
  const std::string once = Contents(good);
  auto again = Host("encode " + in + " -y");
  EXPECT_EQ(again.status, 1) << again.output;
  EXPECT_NE(again.output.find("already holds AAC audio in track 2"), std::string::npos) << again.output;
  EXPECT_EQ(Contents(good), once);
  auto added = Host("encode " + in + " --add-track");
  EXPECT_EQ(added.status, 0) << added.output;
  EXPECT_EQ(mp4_test::ProbeStream(good, 2)["codec_type"], "audio");
  EXPECT_EQ(Host("encode " + Quote(Path("in.wav")) + " -o " + Quote(Path("x.mp4")) + " --add-track").status,
            2);
  EXPECT_EQ(Leftovers(Path("")), "");
  for (const auto& e : std::filesystem::directory_iterator(Path("")))
    EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();
}

// Starts quarn-host with `args` (split at spaces) without waiting for it, its output to the
// null device; its standard input is a pipe the test writes when `piped`, else the null device.
test_process::Child StartHost(const std::string& args, bool piped = false) {
  test_process::Program host{kHost};
  std::istringstream in(args);
  for (std::string w; in >> w;) host.arguments.push_back(w);
  host.input = piped ? test_process::Program::Input::kPipe : test_process::Program::Input::kNull;
  host.quiet = true;
  return test_process::Child(host);
}

// One export per output: while one writes a path (a new file, or a video it adds to), a second
// one fails at once with "in use by another export" and system error 32, and the first one's
// file is whole. The first reads its input from a pipe that is held half written until the
// second has been refused, so that it is still writing then. 20 rounds of each kind.
class SecondExport : public Cli, public ::testing::WithParamInterface<bool> {};

TEST_P(SecondExport, ToAnOutputIsRefusedAtOnce) {
  const bool mux = GetParam();
  MakeInput(Path("long.wav"), 30, "");
  MakeInput(Path("short.wav"), 1, "");
  const std::string wav = Contents(Path("long.wav"));
  ASSERT_GT(wav.size(), 2u << 20);
  signal(SIGPIPE, SIG_IGN);
  const std::string output = Path(mux ? "video.mp4" : "out.mp4");
  const std::string options = mux ? " --mux-video --add-track" : " -y";
  if (mux) mp4_test::MakeVideoFile(Path("original.mp4"), 2, false);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (mux) MustRun("cp " + Quote(Path("original.mp4")) + " " + Quote(output));
    test_process::Child first = StartHost("encode - -o " + output + " --preset 6" + options, true);
    ASSERT_TRUE(first.Started());
    // A megabyte in: the export has started (and a mux has written to the video).
    ASSERT_TRUE(first.Write(std::string_view(wav).substr(0, 1 << 20)));
    const std::string lock = output + ".tmp-lock";
    for (int i = 0; i < 5000 && !Exists(lock); ++i) usleep(1000);
    ASSERT_TRUE(Exists(lock));
    auto second = Host("encode " + Quote(Path("short.wav")) + " -o " + Quote(output) + options);
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_NE(second.output.find("in use by another export (system error 32"), std::string::npos)
        << second.output;
    EXPECT_TRUE(first.Write(std::string_view(wav).substr(1 << 20)));
    first.CloseInput();
    const test_process::Ending ending = first.Wait();
    EXPECT_TRUE(ending.Exited(0)) << ending;
    EXPECT_NEAR(std::stod(mp4_test::ProbeStream(output, mux ? 1 : 0)["duration"]), 30.0, 0.1);
  }
}

INSTANTIATE_TEST_SUITE_P(Cli, SecondExport, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Mux" : "Export"); });

// Ctrl-C at any moment of an add to a video: the video is as it was, or holds the whole new
// track; nothing is left beside it.
TEST_F(Cli, InterruptedMuxLeavesTheVideoOrTheWholeResult) {
  MakeInput(Path("long.wav"), 60, "");
  mp4_test::MakeVideoFile(Path("original.mp4"), 2, false);
  const std::string original = Contents(Path("original.mp4"));
  const std::string video = Path("video.mp4");
  const std::string args = "encode " + Path("long.wav") + " -o " + video + " --preset 6 --mux-video --adts";
  MustRun("cp " + Quote(Path("original.mp4")) + " " + Quote(video));
  const auto start = std::chrono::steady_clock::now();
  const test_process::Ending whole = StartHost(args).Wait();
  ASSERT_TRUE(whole.Exited(0)) << whole;
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int kept = 0, finished = 0;
  for (int k = 0; k < 10; ++k) {
    SCOPED_TRACE("interrupt " + std::to_string(k));
    MustRun("rm -f " + Quote(Path("video.aac")) + " && cp " + Quote(Path("original.mp4")) + " " +
            Quote(video));
    test_process::Child add = StartHost(args);
    // Over the first two thirds of the time a whole add took, which a busy machine stretches.
    usleep(static_cast<useconds_t>(took * 1e6 * (k + 0.5) / 15));
    add.Signal(SIGINT);
    const test_process::Ending ending = add.Wait();
    EXPECT_TRUE(ending.Exited(130) || ending.Exited(0) || ending.EndedBy(SIGINT)) << ending;
    if (Contents(video) == original) {
      ++kept;
      EXPECT_FALSE(Exists(Path("video.aac")));
    } else {
      ++finished;
      EXPECT_NEAR(std::stod(mp4_test::ProbeStream(video, 1)["duration"]), 60.0, 0.1);
      EXPECT_TRUE(Exists(Path("video.aac")));
    }
    EXPECT_EQ(mp4_test::Run("ls -A " + Quote(Path("")) +
                            " | grep -v -x -e original.mp4 -e video.mp4 -e video.aac "
                            "-e long.wav -e registry")
                  .output,
              "");
  }
  EXPECT_GT(kept, 0);
  std::cout << "interrupted adds: " << kept << " left the video as it was, " << finished << " finished\n";
}
