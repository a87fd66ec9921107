// The files an export writes, read back by oracles that nobody here wrote (ffprobe, ffmpeg,
// faad) and by an independent look at the boxes: the track, its timing, configuration and
// tags, the ADTS stream, the hint track, and audio added to an existing video file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <numeric>
#include <optional>
#include <thread>

#include "platform/codepage.h"
#include "platform/last_error.h"
#include "platform/module.h"
#include "platform/version_info.h"
#include "tests/common/child_process.h"
#include "tests/common/oracle_tools.h"
#include "tests/export/box_walk.h"
#include "tests/export/export_support.h"

using namespace export_test;

namespace {

// ffprobe's flat output as key → value (quotes removed).
std::map<std::string, std::string> Probe(const std::string& path) {
  const CommandResult r =
      RunCommand("ffprobe -v error -show_streams -show_packets -show_format -of flat " + Quote(path));
  EXPECT_EQ(r.exitCode, 0) << path;
  std::map<std::string, std::string> values;
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    values[line.substr(0, eq)] = value;
  }
  return values;
}

struct Exported {
  std::string path;
  std::vector<int16_t> pcm;
};

struct Export {
  uint32_t rate, channels;
  int32_t profile;
  double seconds;
  int32_t bitRate = 0;  // 0: the default variable bit rate
  int32_t hint = 0, exportAac = 0;
};

Exported DoExport(const Export& x, const std::string& path, bool tags = true) {
  Exported out{path, Signal(x.rate, x.channels, static_cast<size_t>(x.seconds * x.rate))};
  Encoder e({x.rate, 16, x.channels});
  e.settings().aacProfile = x.profile;
  e.settings().sampleRate = 0;
  if (x.bitRate) {
    e.settings().vbrMode = 0;
    e.settings().bitRate = x.bitRate;
  }
  e.settings().hintForStreaming = x.hint;
  e.settings().exportAac = x.exportAac;
  EXPECT_TRUE(e.file->SetFileName(path.c_str(), nullptr));
  if (tags) {
    e.tags->SetTitle("Title One");
    e.tags->SetArtist("Artist Two");
    e.tags->SetAlbum("Album Three");
    e.tags->SetYear("2024");
    e.tags->SetGenre("Ambient");
    e.tags->SetTitle("");  // an empty text keeps the title
  }
  EXPECT_TRUE(e.session->Open(nullptr));
  EXPECT_TRUE(e.WriteAll(out.pcm, 65536));
  EXPECT_TRUE(e.session->Close(nullptr));
  return out;
}

std::string ExpectedToolText() {
  // The encoder library beside the plug-in: libaacenc32.so, aacenc32.dll.
  std::optional<platform::FileVersion> version;
  for (const std::string& name : platform::ModuleFileNames("aacenc32.dll"))
    if (!version) version = platform::GetFileVersion((std::string(QUARN_BUILD_DIR) + "/" + name).c_str());
  if (!version) return "Quarn AAC Codec";
  return "Quarn AAC Codec " + std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
         std::to_string(version->build) + "." + std::to_string(version->revision);
}

TEST(OutputFile, OneAacTrackWithItsTimingConfigurationAndTags) {
  mp4_test::TempDir dir;
  struct Case {
    const char* name;
    Export x;
    std::vector<uint8_t> config;
  };
  const Case cases[] = {
      {"HE 44100 stereo", {44100, 2, 5, 1.5}, {0x13, 0x90, 0x56, 0xE5, 0xA0}},
      {"LC 48000 mono", {48000, 1, 4, 1.5}, {0x11, 0x88}},
      {"LC 48000 7.1 (layout 7)", {48000, 8, 4, 1.5}, {0x11, 0xB8}},
      {"LC 22050 mono (no SBR, said so)", {22050, 1, 4, 1.5}, {0x13, 0x88, 0x56, 0xE5, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Exported file = DoExport(c.x, dir / "tagged.mp4");
    const size_t frames = file.pcm.size() / c.x.channels;

    auto p = Probe(file.path);
    EXPECT_EQ(p["streams.stream.0.codec_name"], "aac");
    EXPECT_EQ(p["streams.stream.0.codec_type"], "audio");
    EXPECT_EQ(p.count("streams.stream.1.codec_name"), 0u) << "one stream only";
    EXPECT_EQ(p["streams.stream.0.time_base"], "1/" + std::to_string(c.x.rate));
    EXPECT_EQ(p["streams.stream.0.channels"], std::to_string(c.x.channels));
    uint64_t sum = 0;
    size_t packets = 0;
    // ffprobe shows a duration of 0 as "N/A".
    for (std::string d; !(d = p["packets.packet." + std::to_string(packets) + ".duration"]).empty();
         ++packets)
      if (d != "N/A") sum += std::stoull(d);
    EXPECT_EQ(sum, frames);
    EXPECT_GT(packets, 2u);
    EXPECT_EQ(p["packets.packet.0.pts"], "0");
    EXPECT_EQ(p["packets.packet.1.pts"], "0") << "the first packet written takes no time";
    EXPECT_EQ(p["format.tags.title"], "Title One");
    EXPECT_EQ(p["format.tags.artist"], "Artist Two");
    EXPECT_EQ(p["format.tags.album"], "Album Three");
    EXPECT_EQ(p["format.tags.date"], "2024");
    EXPECT_EQ(p["format.tags.genre"], "Ambient");
    EXPECT_EQ(p["format.tags.encoder"], ExpectedToolText());

    auto reader = mp4::Reader::Open(file.path);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(reader->MovieTimeScale(), 90000u);
    ASSERT_EQ(reader->TrackCount(), 1u);
    const mp4::TrackInfo& track = reader->Track(0);
    EXPECT_EQ(track.timeScale, c.x.rate);
    EXPECT_EQ(track.objectType, 0x40);
    ASSERT_TRUE(track.decoderConfig.has_value());
    EXPECT_EQ(*track.decoderConfig, c.config);
    EXPECT_EQ(reader->SampleAt(track.id, 1)->duration, 0u) << "the zero-duration entry";

    const std::vector<uint8_t> bytes = ReadFile(file.path);
    std::vector<std::string> top;
    for (const BoxSpan& box : Boxes(bytes, 0, bytes.size())) top.push_back(box.type);
    const auto moov = std::find(top.begin(), top.end(), "moov"),
               mdat = std::find(top.begin(), top.end(), "mdat");
    ASSERT_NE(moov, top.end());
    ASSERT_NE(mdat, top.end());
    EXPECT_LT(moov, mdat) << "moov before mdat";
    EXPECT_EQ(AudioProfileLevel(bytes), 0x0F);
  }
}

// The host's texts are in the process's code page and the file holds UTF-8: ffprobe and
// AtomicParsley read the letters, and the plug-in's reader hands the code-page bytes back.
TEST(OutputFile, TagTextsAreStoredAsUtf8) {
  mp4_test::TempDir dir;
  struct Case {
    uint32_t codePage;
    const char* title;  // in the code page
    const char* titleUtf8;
  };
  const Case cases[] = {
      {1252, "Caf\xE9 Z\xFCrich", "Café Zürich"},
      {932, "\x93\xFA\x96{\x82\xCC\x89\xCC", "日本の歌"},
      {1251, "\xCC\xEE\xF1\xEA\xE2\xE0", "Москва"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    ASSERT_TRUE(platform::SetAnsiCodePage(c.codePage));
    const std::string path = dir / ("tags" + std::to_string(c.codePage) + ".mp4");
    {
      Encoder e({44100, 16, 1});
      ASSERT_TRUE(e.file->SetFileName(path.c_str(), nullptr));
      e.tags->SetTitle(c.title);
      e.tags->SetArtist("Plain");
      ASSERT_TRUE(e.session->Open(nullptr));
      ASSERT_TRUE(e.WriteAll(Signal(44100, 1, 4410), 8192));
      ASSERT_TRUE(e.session->Close(nullptr));
    }
    auto p = Probe(path);
    EXPECT_EQ(p["format.tags.title"], c.titleUtf8);
    EXPECT_EQ(p["format.tags.artist"], "Plain");
    const CommandResult atoms = RunCommand("AtomicParsley " + Quote(path) + " -t");
    EXPECT_NE(atoms.output.find(std::string("Atom \"\xC2\xA9nam\" contains: ") + c.titleUtf8 + "\n"),
              std::string::npos)
        << atoms.output;

    Ref<IUnknown> reader;
    ASSERT_TRUE(TheSession().ReaderFactory()->CreateReader(path.c_str(), reader.out(), 0, 0, nullptr));
    auto tags = host::QueryRef<ITagReader>(reader.get());
    ASSERT_TRUE(tags);
    EXPECT_STREQ(tags->GetTitle(), c.title);
    EXPECT_STREQ(tags->GetArtist(), "Plain");
  }
  platform::SetAnsiCodePage(platform::kCodePageWestern);
}

TEST(OutputFile, DecodersGiveBackTheSignal) {
  mp4_test::TempDir dir;
  const Exported lc = DoExport({44100, 2, 4, 3.0, 128}, dir / "lc.mp4", false);
  const Exported he = DoExport({44100, 2, 5, 3.0, 64}, dir / "he.mp4", false);
  int delay = 0;
  // Delay-aligned SNR of the LC export at 128 kbit/s on the music-like mix: measured 17.0 dB
  // with both decoders; a broken frame order or channel mix falls far below.
  const std::vector<int16_t> byFfmpeg = DecodeWithFfmpeg(lc.path);
  const double snrFfmpeg = AlignedSnr(lc.pcm, byFfmpeg, 2, 4096, &delay);
  EXPECT_GT(snrFfmpeg, 15.0) << "delay " << delay;
  const std::vector<int16_t> byFaad = DecodeWithFaad(lc.path, dir / "lc.wav");
  const double snrFaad = AlignedSnr(lc.pcm, byFaad, 2);
  EXPECT_GT(snrFaad, 15.0);
  // HE carries no SBR data yet: the core alone decodes, so the check is that both decoders
  // take the whole stream and give a correlated signal at the output rate.
  for (const auto& decoded : {DecodeWithFfmpeg(he.path), DecodeWithFaad(he.path, dir / "he.wav")}) {
    EXPECT_GE(decoded.size(), he.pcm.size());
    EXPECT_GT(AlignedSnr(he.pcm, decoded, 2), 3.0);
  }
  std::cout << "LC 128 kbit/s SNR: ffmpeg " << snrFfmpeg << " dB (delay " << delay << "), faad " << snrFaad
            << " dB\n";
}

// Other players learn where the audio starts and ends: ffmpeg skips the priming the
// encoder-delay tag gives and starts at the source's first frame (LC exactly, HE within 64
// frames); the edit list presents the units' time, which ffprobe reports as the stream's
// length. ffmpeg 5.1 cuts nothing at the end (it decodes the last unit whole), so its length
// is the source's rounded up to whole units. The plug-in's reader ignores both and delivers
// the source's length, and the file stays valid for ffprobe, AtomicParsley and mp4box.
TEST(OutputFile, OtherPlayersStartAtTheSourcesFirstFrame) {
  mp4_test::TempDir dir;
  for (const int32_t profile : {kProfileLc, kProfileHe}) {
    const bool he = profile == kProfileHe;
    const uint64_t unit = he ? 2048 : 1024;
    for (const uint64_t frames : {1, 1023, 1024, 1025, 3 * 44100, 60 * 44100}) {
      // The export's length in seconds, a little more than the frames so that none is lost.
      const double seconds = (static_cast<double>(frames) + 0.5) / 44100;
      const Exported file = DoExport({44100, 2, profile, seconds, he ? 64 : 128}, dir / "gapless.mp4", false);
      ASSERT_EQ(file.pcm.size(), frames * 2);
      SCOPED_TRACE((he ? "HE, " : "LC, ") + std::to_string(frames) + " frames");
      auto reader = mp4::Reader::Open(file.path);
      ASSERT_TRUE(reader.ok());
      const mp4::TrackInfo& track = reader->Track(0);
      uint64_t presented = 0;  // the units' durations
      for (uint32_t id = 1; id <= track.sampleCount; ++id)
        presented += reader->SampleAt(track.id, id)->duration;
      if (!he) {
        EXPECT_EQ(presented, frames);
      }

      const auto stream = mp4_test::ProbeStream(file.path, 0);
      EXPECT_EQ(stream.at("duration_ts"), std::to_string(presented));
      const std::vector<int16_t> decoded = DecodeWithFfmpeg(file.path);
      const uint64_t decodedFrames = decoded.size() / 2;
      if (he) {
        EXPECT_GE(decodedFrames + 64, frames);
        EXPECT_LE(decodedFrames, frames + unit + 64);
      } else {
        EXPECT_EQ(decodedFrames, (frames + unit - 1) / unit * unit);
      }
      if (frames >= 44100) {
        int delay = 0;
        const double snr = AlignedSnr(file.pcm, decoded, 2, 512, &delay);
        EXPECT_GT(snr, he ? 3.0 : 12.0);
        if (he) {
          EXPECT_LE(std::abs(delay), 64);
        } else {
          EXPECT_EQ(delay, 0);
        }
        EXPECT_EQ(mp4_test::ProbeWarnings(file.path), "");
        const auto atoms = RunCommand("AtomicParsley " + Quote(file.path) + " -T 1");
        EXPECT_EQ(atoms.exitCode, 0) << atoms.output;
        EXPECT_NE(atoms.output.find("edts"), std::string::npos) << atoms.output;
        const auto view = mp4_test::Mp4boxParse(file.path);
        if (view.available) {
          EXPECT_EQ(view.problems, std::vector<std::string>());
          EXPECT_TRUE(view.HasBox("moov/trak/edts/elst"));
        }
      }

      Ref<IUnknown> plugin;
      ASSERT_TRUE(TheSession().ReaderFactory()->CreateReader(file.path.c_str(), plugin.out(), 0, 0, nullptr));
      EXPECT_EQ(host::QueryRef<IFrameCounter>(plugin.get())->GetLengthFrames(), presented);
    }
  }
}

// The ADTS frames of a stream: each one's payload.
std::vector<std::vector<uint8_t>> AdtsPayloads(const std::vector<uint8_t>& s, std::string* error) {
  std::vector<std::vector<uint8_t>> payloads;
  for (size_t at = 0; at < s.size();) {
    if (at + 7 > s.size() || s[at] != 0xFF || (s[at + 1] & 0xF6) != 0xF0) {
      *error = "no ADTS sync word at " + std::to_string(at);
      return payloads;
    }
    if (!(s[at + 1] & 0x08)) *error = "ADTS header without the MPEG-2 identifier";
    const size_t length = (static_cast<size_t>(s[at + 3] & 0x03) << 11) |
                          (static_cast<size_t>(s[at + 4]) << 3) | (s[at + 5] >> 5);
    const size_t header = (s[at + 1] & 0x01) ? 7 : 9;
    if (length < header || at + length > s.size()) {
      *error = "bad ADTS frame length at " + std::to_string(at);
      return payloads;
    }
    payloads.emplace_back(s.begin() + static_cast<long>(at + header),
                          s.begin() + static_cast<long>(at + length));
    at += length;
  }
  return payloads;
}

TEST(OutputFile, AdtsStreamBesideTheFileHoldsTheSameAccessUnits) {
  mp4_test::TempDir dir;
  const Exported file = DoExport({44100, 2, 4, 1.0, 0, 0, 1}, dir / "song.mp4");
  const std::string adts = dir / "song.aac";
  ASSERT_TRUE(std::filesystem::exists(adts));
  std::string error;
  const auto payloads = AdtsPayloads(ReadFile(adts), &error);
  EXPECT_EQ(error, "");
  auto reader = mp4::Reader::Open(file.path);
  ASSERT_TRUE(reader.ok());
  const mp4::TrackInfo& track = reader->Track(0);
  ASSERT_EQ(payloads.size(), track.sampleCount);
  for (uint32_t id = 1; id <= track.sampleCount; ++id)
    EXPECT_EQ(payloads[id - 1], reader->ReadSample(track.id, id)->bytes) << "sample " << id;
  EXPECT_FALSE(DecodeWithFfmpeg(adts, "-f aac").empty());
  EXPECT_FALSE(DecodeWithFaad(adts, dir / "adts.wav").empty());
  // The MPEG-4 file was finished all the same.
  const std::vector<uint8_t> bytes = ReadFile(file.path);
  EXPECT_EQ(AudioProfileLevel(bytes), 0x0F);
}

// The access units an RTP hint track sends (RFC 3640, AAC-hbr: 16-bit AU headers of 13-bit
// sizes), rebuilt from its hint samples: immediate bytes and references into the media track.
struct Rebuilt {
  std::vector<std::vector<uint8_t>> units;
  size_t packets = 0, largestPayload = 0;
  std::string error;
};
Rebuilt RebuildFromHints(const mp4::Reader& file, uint32_t hintTrack, uint32_t mediaTrack) {
  Rebuilt r;
  const mp4::TrackInfo* hint = file.TrackById(hintTrack);
  std::vector<uint8_t> pending;  // a fragmented unit being put together
  size_t pendingSize = 0;
  for (uint32_t id = 1; id <= hint->sampleCount; ++id) {
    const std::vector<uint8_t> s = file.ReadSample(hintTrack, id)->bytes;
    auto u16 = [&](size_t at) {
      return at + 2 <= s.size() ? static_cast<size_t>(s[at] << 8 | s[at + 1]) : 0;
    };
    const size_t packetCount = u16(0);
    size_t at = 4;
    for (size_t p = 0; p < packetCount; ++p, ++r.packets) {
      if (at + 12 > s.size()) return r.error = "hint sample " + std::to_string(id) + " cut short", r;
      const bool extra = s[at + 9] & 0x04;
      const size_t entries = u16(at + 10);
      at += 12;
      if (extra) at += Be32(s, at);
      std::vector<uint8_t> payload;
      for (size_t e = 0; e < entries; ++e, at += 16) {
        if (at + 16 > s.size()) return r.error = "constructor past the sample", r;
        if (s[at] == 1) {
          payload.insert(payload.end(), s.begin() + static_cast<long>(at + 2),
                         s.begin() + static_cast<long>(at + 2 + std::min<size_t>(s[at + 1], 14)));
        } else if (s[at] == 2) {
          const size_t length = u16(at + 2);
          const uint32_t number = Be32(s, at + 4), offset = Be32(s, at + 8);
          const auto sample =
              file.ReadSample(static_cast<int8_t>(s[at + 1]) == -1 ? hintTrack : mediaTrack, number);
          if (!sample || offset + length > sample->bytes.size()) return r.error = "bad sample reference", r;
          payload.insert(payload.end(), sample->bytes.begin() + offset,
                         sample->bytes.begin() + static_cast<long>(offset + length));
        }
      }
      r.largestPayload = std::max(r.largestPayload, payload.size());
      // AU headers, then the units' bytes.
      if (payload.size() < 2) return r.error = "payload without AU headers", r;
      const size_t headers = (static_cast<size_t>(payload[0] << 8 | payload[1]) + 15) / 16;
      size_t data = 2 + 2 * headers;
      for (size_t h = 0; h < headers && data <= payload.size(); ++h) {
        const size_t size = static_cast<size_t>(payload[2 + 2 * h] << 8 | payload[3 + 2 * h]) >> 3;
        const size_t here = std::min(size - pending.size(), payload.size() - data);
        if (pending.empty()) pendingSize = size;
        pending.insert(pending.end(), payload.begin() + static_cast<long>(data),
                       payload.begin() + static_cast<long>(data + here));
        data += here;
        if (pending.size() == pendingSize) r.units.push_back(std::exchange(pending, {}));
      }
    }
  }
  return r;
}

TEST(OutputFile, HintTrackSendsTheAudioTrackInPacketsOfAtMost1500Bytes) {
  mp4_test::TempDir dir;
  // A high bit rate, so that some access units come near the packet size.
  const Exported file = DoExport({48000, 2, 4, 1.0, 320, 1}, dir / "hinted.mp4");
  auto reader = mp4::Reader::Open(file.path);
  ASSERT_TRUE(reader.ok());
  ASSERT_EQ(reader->TrackCount(mp4::FourCC("hint")), 1u);
  const uint32_t audio = reader->FirstTrackOfType(mp4::FourCC("soun"));
  const uint32_t hint = reader->FirstTrackOfType(mp4::FourCC("hint"));
  const Rebuilt rebuilt = RebuildFromHints(*reader, hint, audio);
  ASSERT_EQ(rebuilt.error, "");
  EXPECT_GT(rebuilt.packets, 0u);
  EXPECT_LE(rebuilt.largestPayload, 1500u);
  const mp4::TrackInfo* track = reader->TrackById(audio);
  ASSERT_EQ(rebuilt.units.size(), track->sampleCount);
  for (uint32_t id = 1; id <= track->sampleCount; ++id)
    EXPECT_EQ(rebuilt.units[id - 1], reader->ReadSample(audio, id)->bytes) << "sample " << id;
}

// ffmpeg gives the movie's tags (the encoder-delay one among them) to the track it parsed
// last: an export with a hint track decodes in ffmpeg as the one without, priming skipped.
// The track ids and the plug-in's own reading stay as they are.
TEST(OutputFile, AHintTrackLeavesTheAudioAsOtherPlayersDecodeIt) {
  mp4_test::TempDir dir;
  for (const int32_t profile : {4, 5}) {
    SCOPED_TRACE(profile == 5 ? "HE" : "LC");
    const Exported plain = DoExport({44100, 2, profile, 2.0, 64}, dir / "plain.mp4", false);
    const Exported hinted = DoExport({44100, 2, profile, 2.0, 64, 1}, dir / "hinted.mp4", false);
    const std::vector<int16_t> expected = DecodeWithFfmpeg(plain.path);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(DecodeWithFfmpeg(hinted.path) == expected);
    auto reader = mp4::Reader::Open(hinted.path);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(reader->FirstTrackOfType(mp4::FourCC("soun")), 1u);
    EXPECT_EQ(reader->FirstTrackOfType(mp4::FourCC("hint")), 2u);
    Ref<IUnknown> a, b;
    ASSERT_TRUE(TheSession().ReaderFactory()->CreateReader(plain.path.c_str(), a.out(), 0, 0, nullptr));
    ASSERT_TRUE(TheSession().ReaderFactory()->CreateReader(hinted.path.c_str(), b.out(), 0, 0, nullptr));
    EXPECT_EQ(host::QueryRef<IFrameCounter>(b.get())->GetLengthFrames(),
              host::QueryRef<IFrameCounter>(a.get())->GetLengthFrames());
  }
}

// A small MPEG-4 video file made by ffmpeg, optionally with an AAC track.
std::string MakeVideo(const std::string& path, bool withAudio) {
  const std::string audio =
      withAudio ? " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -c:a aac" : "";
  const CommandResult r =
      RunCommand("ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=160x120:rate=10:duration=2" + audio +
                     " -c:v mpeg4 -map 0:v" + (withAudio ? " -map 1:a" : "") + " " + Quote(path),
                 true);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return path;
}

std::string VideoChecksums(const std::string& path) {
  return RunCommand("ffmpeg -v error -nostdin -i " + Quote(path) + " -map 0:v -c copy -f framemd5 -").output;
}

TEST(OutputFile, AudioIsAddedToAnExistingVideoFile) {
  mp4_test::TempDir dir;
  {
    const std::string path = MakeVideo(dir / "video.mp4", false);
    const std::string before = VideoChecksums(path);
    ASSERT_NE(before.find("0,"), std::string::npos) << before;
    // Read and closed again: Windows replaces no open file, and the export rewrites it.
    uint32_t movieTimeScale = 0;
    {
      auto original = mp4::Reader::Open(path);
      ASSERT_TRUE(original.ok());
      movieTimeScale = original->MovieTimeScale();
    }
    DoExport({44100, 2, 4, 1.0}, path);
    EXPECT_EQ(VideoChecksums(path), before) << "video packets changed";
    auto reader = mp4::Reader::Open(path);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(reader->TrackCount(mp4::FourCC("vide")), 1u);
    EXPECT_EQ(reader->TrackCount(mp4::FourCC("soun")), 1u);
    EXPECT_EQ(reader->TrackCount(mp4::FourCC("hint")), 0u);
    EXPECT_EQ(reader->MovieTimeScale(), movieTimeScale) << "the stored durations stay true";
    EXPECT_EQ(AudioProfileLevel(ReadFile(path)), 0x0F);
    const std::vector<uint32_t> d = AudioDurations(path);
    EXPECT_EQ(std::accumulate(d.begin(), d.end(), 0u), 44100u);
  }
  {  // Video and audio: a second audio track; the audio profile level stays.
    const std::string path = MakeVideo(dir / "both.mp4", true);
    const std::string before = VideoChecksums(path);
    const auto levelBefore = AudioProfileLevel(ReadFile(path));
    DoExport({44100, 2, 4, 1.0}, path);
    EXPECT_EQ(VideoChecksums(path), before);
    auto reader = mp4::Reader::Open(path);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(reader->TrackCount(mp4::FourCC("soun")), 2u);
    EXPECT_EQ(AudioProfileLevel(ReadFile(path)), levelBefore);
  }
}

TEST(OutputFile, AFailedExportLeavesTheVideoFileAsItWas) {
  mp4_test::TempDir dir;
  const std::string path = MakeVideo(dir / "video.mp4", false);
  const std::vector<uint8_t> before = ReadFile(path);
  {
    // Nine channels: the library refuses the stream after the file was opened for adding.
    Encoder e({44100, 16, 9});
    ASSERT_TRUE(e.file->SetFileName(path.c_str(), nullptr));
    ASSERT_TRUE(e.session->Open(nullptr));
    const std::vector<int16_t> pcm(9 * 4096);
    EXPECT_FALSE(e.sink->Write(pcm.data(), static_cast<uint32_t>(pcm.size() * 2), 0, nullptr));
    EXPECT_TRUE(e.session->IsOpen());
    EXPECT_TRUE(e.session->Close(nullptr));
  }
  auto reader = mp4::Reader::Open(path);
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(reader->TrackCount(), 1u);
  const std::vector<uint8_t> after = ReadFile(path);
  ASSERT_GE(after.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "the file's bytes changed";
}

// Adds `seconds` of audio to the file at `path` in a child process; the child is killed after
// `killAfter` (never when negative). Returns how long the child ran.
double AddInChild(const std::string& path, double seconds, double killAfter) {
  const auto start = std::chrono::steady_clock::now();
  const int status = test_process::RunInChild(
      [&] {
        const std::vector<int16_t> pcm = Signal(44100, 2, static_cast<size_t>(seconds * 44100));
        Encoder e({44100, 16, 2});
        e.settings().sampleRate = 0;
        // Constant 320 kbit/s: the media passes the writer's buffer many times over.
        e.settings().aacProfile = kProfileLc;
        e.settings().vbrMode = 0;
        e.settings().bitRate = 320;
        bool ok =
            e.file->SetFileName(path.c_str(), nullptr) && e.session->Open(nullptr) && e.WriteAll(pcm, 16384);
        ok = e.session->Close(nullptr) && ok;
        return ok ? 0 : 1;
      },
      killAfter);
  if (killAfter < 0) {
    EXPECT_EQ(status, 0);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::string> Leftovers(const std::filesystem::path& folder, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename() != name) found.push_back(e.path().filename().string());
  return found;
}

// An add to a video file killed at any point leaves the video as it was; the next add removes
// what the killed one left (its temporary files, its media behind the movie), so the file does
// not grow with every crash: after the crashes one add gives the size one add gives alone. The
// kills fall at eight points of the time a whole add takes, an early and a late one per case,
// so that the cases run side by side and take alike.
constexpr double kAddSeconds = 120;
constexpr int kKillPoints = 8;

class AddsKilled : public ::testing::TestWithParam<int> {};

TEST_P(AddsKilled, LeaveTheVideoAndNoGrowth) {
  mp4_test::TempDir dir;
  const std::string original = MakeVideo(dir / "original.mp4", false);
  const std::string checksums = VideoChecksums(original);
  ASSERT_NE(checksums.find("0,"), std::string::npos) << checksums;

  mp4_test::TempDir clean;
  const std::string reference = clean / "video.mp4";
  std::filesystem::copy_file(original, reference);
  const double took = AddInChild(reference, kAddSeconds, -1);
  const uint64_t referenceSize = std::filesystem::file_size(reference);

  const std::string path = dir / "video.mp4";
  std::filesystem::copy_file(original, path);
  const uint64_t originalSize = std::filesystem::file_size(path);
  for (const int k : {GetParam(), kKillPoints - 1 - GetParam()}) {
    AddInChild(path, kAddSeconds, took * (k + 0.5) / kKillPoints);
    // The killed add may have finished, or left one add's media at most.
    EXPECT_LE(std::filesystem::file_size(path), originalSize + 2 * (referenceSize - originalSize))
        << "crash " << k;
    auto reader = mp4::Reader::Open(path);
    ASSERT_TRUE(reader.ok()) << "crash " << k;
    EXPECT_EQ(VideoChecksums(path), checksums) << "crash " << k;
    // An add that finished before the kill is put back, so every round starts alike.
    if (reader->TrackCount(mp4::FourCC("soun")) > 0)
      std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
  }
  // What a kill during the optimising rewrite leaves, which the next add removes; a file of a
  // like name that no export made stays.
  std::ofstream(dir / "video.mp4.tmp-k1ll3d") << "killed while optimising";
  std::ofstream(dir / "video.mp4.tmp-mine") << "someone else's";
  AddInChild(path, kAddSeconds, -1);
  EXPECT_EQ(std::filesystem::file_size(path), referenceSize);
  EXPECT_EQ(VideoChecksums(path), checksums);
  std::vector<std::string> beside = Leftovers(dir.path(), "video.mp4");
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"original.mp4", "video.mp4.tmp-mine"}));
  auto reader = mp4::Reader::Open(path);
  ASSERT_TRUE(reader.ok());
  EXPECT_EQ(reader->TrackCount(mp4::FourCC("soun")), 1u);
}

INSTANTIATE_TEST_SUITE_P(OutputFile, AddsKilled, ::testing::Range(0, kKillPoints / 2));

TEST(OutputFile, AnyOtherFileAtThePathIsReplaced) {
  mp4_test::TempDir dir;
  const std::string audioOnly = dir / "audio.mp4";
  ASSERT_EQ(RunCommand("ffmpeg -v error -nostdin -y -f lavfi -i sine=duration=1 -c:a aac " + Quote(audioOnly))
                .exitCode,
            0);
  const std::string text = dir / "notes.mp4";
  std::ofstream(text) << "not an MPEG-4 file\n";
  for (const std::string& path : {audioOnly, text}) {
    DoExport({44100, 2, 4, 0.5}, path);
    auto reader = mp4::Reader::Open(path);
    ASSERT_TRUE(reader.ok()) << path;
    EXPECT_EQ(reader->TrackCount(), 1u) << path;
    EXPECT_EQ(reader->Track(0).timeScale, 44100u) << path;
  }
}

// Whatever was at the path stays byte for byte when an export fails, and nothing of the
// export is left beside it.
struct FailedExport {
  const char* what;
  PcmFormat format;
  uint64_t fileLimit;  // bytes a file may grow to; 0 for no limit
};
void ExpectTheFileAtThePathStays(const std::vector<FailedExport>& cases) {
  mp4_test::TempDir dir;
  const std::string path = dir / "song.mp4";
  DoExport({44100, 2, 4, 0.5}, path);
  const std::vector<uint8_t> before = ReadFile(path);
  auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      names.push_back(e.path().filename().string());
    return names;
  };
  for (const FailedExport& c : cases) {
    Encoder e(c.format);
    e.settings().sampleRate = 0;
    e.settings().exportAac = 1;
    ASSERT_TRUE(e.file->SetFileName(path.c_str(), nullptr));
    ASSERT_TRUE(e.session->Open(nullptr));
    const std::vector<int16_t> pcm = Signal(44100, 2, 44100 * 10);
    bool wrote, closed;
    {
      std::optional<test_process::FileSizeLimit> limit;
      if (c.fileLimit) limit.emplace(c.fileLimit);
      // The limit is no larger than the first write, so the export fails in Write or in Close.
      wrote = e.WriteAll(pcm, 65536);
      Ref<IStatus> status;
      closed = e.session->Close(status.out());
    }
    EXPECT_FALSE(wrote && closed) << c.what;
    EXPECT_TRUE(ReadFile(path) == before) << c.what << ": the file at the path changed";
    EXPECT_EQ(listing(), std::vector<std::string>{"song.mp4"}) << c.what;
  }
}

// Refusals of the encoder library, after the output was opened.
TEST(OutputFile, AFailedExportLeavesTheFileAtThePathAsItWas) {
  ExpectTheFileAtThePathStays({
      {"nine channels", {44100, 16, 9}, 0},
      {"1 Hz", {1, 16, 2}, 0},
      {"384 kHz", {384000, 16, 2}, 0},
  });
}

// A disk that fills up while frames are written.
TEST(OutputFile, AFullDiskLeavesTheFileAtThePathAsItWas) {
  ExpectTheFileAtThePathStays({{"a full disk", {44100, 16, 2}, 64 << 10}});
}

// A file the user may not write is neither replaced nor added to: system error 5.
TEST(OutputFile, AReadOnlyFileAtThePathIsRefused) {
  mp4_test::TempDir dir;
  const std::string video = MakeVideo(dir / "video.mp4", false);
  const std::string other = dir / "notes.mp4";
  std::ofstream(other) << "not an MPEG-4 file\n";
  for (const std::string& path : {video, other}) {
    ::chmod(path.c_str(), 0444);
    const std::vector<uint8_t> before = ReadFile(path);
    Encoder e({44100, 16, 2});
    ASSERT_TRUE(e.file->SetFileName(path.c_str(), nullptr));
    ASSERT_TRUE(e.session->Open(nullptr));
    const std::vector<int16_t> pcm = Signal(44100, 2, 4096);
    Ref<IStatus> status;
    EXPECT_FALSE(e.sink->Write(pcm.data(), static_cast<uint32_t>(pcm.size() * 2), 0, status.out())) << path;
    ASSERT_TRUE(status) << path;
    EXPECT_EQ(status->GetSystemError(), 5u) << path;
    EXPECT_TRUE(e.session->Close(nullptr));
    EXPECT_TRUE(ReadFile(path) == before) << path;
  }
  // Writable again, the other file is replaced.
  ::chmod(other.c_str(), 0640);
  DoExport({44100, 2, 4, 0.5}, other);
  EXPECT_TRUE(mp4::Reader::Open(other).ok());
}

// A file that is replaced keeps its permissions.
TEST(OutputFile, AReplacedFileKeepsItsPermissions) {
  mp4_test::TempDir dir;
  const std::string other = dir / "notes.mp4";
  std::ofstream(other) << "not an MPEG-4 file\n";
  ::chmod(other.c_str(), 0640);
  DoExport({44100, 2, 4, 0.5}, other);
  EXPECT_TRUE(mp4::Reader::Open(other).ok());
  EXPECT_EQ(std::filesystem::status(other).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);
}

// At 24 kHz and below the configuration rules SBR out, or decoders would assume it and double
// the rate: the plug-in's reader (FAAD2) and ffprobe take the exported rate, and the reader
// delivers the whole length (mono decodes as stereo).
TEST(OutputFile, LowRateLcImportsAtItsOwnRateWithItsFullLength) {
  mp4_test::TempDir dir;
  for (const Export& x : {Export{22050, 1, 4, 5.0}, Export{24000, 2, 4, 2.0}, Export{8000, 1, 4, 2.0}}) {
    SCOPED_TRACE(x.rate);
    const Exported file = DoExport(x, dir / "low.mp4", false);
    const uint64_t frames = file.pcm.size() / x.channels;
    auto p = Probe(file.path);
    EXPECT_EQ(p["streams.stream.0.sample_rate"], std::to_string(x.rate));
    EXPECT_EQ(p["streams.stream.0.channels"], std::to_string(x.channels));
    EXPECT_EQ(p["streams.stream.0.profile"], "LC");

    Ref<IUnknown> reader;
    ASSERT_TRUE(TheSession().ReaderFactory()->CreateReader(file.path.c_str(), reader.out(), 0, 0, nullptr));
    auto source = host::QueryRef<IPcmSource>(reader.get());
    auto counter = host::QueryRef<IFrameCounter>(reader.get());
    auto stream = host::QueryRef<IStreamSession>(reader.get());
    ASSERT_TRUE(source && counter && stream);
    PcmFormat format{};
    source->GetFormat(&format);
    EXPECT_EQ(format.sampleRate, x.rate);
    EXPECT_EQ(counter->GetLengthFrames(), frames);
    ASSERT_TRUE(stream->Open(nullptr));
    source->GetFormat(&format);
    EXPECT_EQ(format.sampleRate, x.rate);
    EXPECT_EQ(format.channels, 2u);
    uint64_t bytes = 0;
    std::vector<uint8_t> block(65536);
    for (int guard = 0; guard < 100000; ++guard) {
      uint32_t got = 0, state = 0;
      const bool ok = source->Read(block.data(), static_cast<int32_t>(block.size()), &got, &state, nullptr);
      bytes += got;
      if (!ok) break;
    }
    stream->Close(nullptr);
    EXPECT_EQ(bytes, source->GetTotalBytes());
    EXPECT_EQ(bytes, frames * 4);
  }
}

TEST(OutputFile, RoundTripThroughThePluginsReader) {
  mp4_test::TempDir dir;
  for (const Export& x : {Export{44100, 2, 4, 2.0, 128}, Export{48000, 2, 4, 1.0, 96}}) {
    const Exported file = DoExport(x, dir / "round.mp4", false);
    const size_t frames = file.pcm.size() / x.channels;
    Ref<IUnknown> reader;
    ASSERT_TRUE(TheSession().ReaderFactory()->CreateReader(file.path.c_str(), reader.out(), 0, 0, nullptr));
    auto source = host::QueryRef<IPcmSource>(reader.get());
    auto counter = host::QueryRef<IFrameCounter>(reader.get());
    auto stream = host::QueryRef<IStreamSession>(reader.get());
    ASSERT_TRUE(source && counter && stream);
    PcmFormat format{};
    source->GetFormat(&format);
    EXPECT_EQ(format.sampleRate, x.rate);
    EXPECT_EQ(format.channels, x.channels);
    EXPECT_EQ(counter->GetLengthFrames(), frames) << "same length";
    ASSERT_TRUE(stream->Open(nullptr));
    std::vector<int16_t> decoded;
    std::vector<int16_t> block(8192);
    for (int guard = 0; guard < 100000; ++guard) {
      uint32_t got = 0, state = 0;
      IStatus* status = nullptr;
      const bool ok =
          source->Read(block.data(), static_cast<int32_t>(block.size() * 2), &got, &state, &status);
      if (status) status->Release();
      decoded.insert(decoded.end(), block.begin(), block.begin() + got / 2);
      if (!ok) break;
    }
    stream->Close(nullptr);
    EXPECT_EQ(decoded.size(), file.pcm.size());
    // The reader gives the signal back in place (its own decoder, the durations as written).
    int delay = 0;
    const double snr = AlignedSnr(file.pcm, decoded, x.channels, 256, &delay);
    // Measured 16.9 dB (44100, 128 kbit/s) and 9.9 dB (48000, 96 kbit/s) on the music-like mix.
    EXPECT_GT(snr, x.bitRate >= 128 ? 14.0 : 8.0) << x.rate;
    EXPECT_EQ(delay, 0) << x.rate;
  }
}

// The reader's PCM from a frame it seeked to is what its full decode gives there: the units
// before the target's are decoded first. LC within the rounding; HE (the band replication's
// state reaches two units back) at 60 dB or better. HE is a mono tone (decoded as stereo):
// on the music-like mix the encoder substitutes noise, whose random state only a decode from
// the start reproduces (about 30 dB then). Seek points inside units, on their boundaries, in
// the first and the last units.
TEST(OutputFile, ASeekInAnExportDeliversWhatTheFullDecodeDoes) {
  mp4_test::TempDir dir;
  for (const int32_t profile : {4, 5}) {
    const bool he = profile == 5;
    SCOPED_TRACE(he ? "HE" : "LC");
    const Exported file =
        DoExport({44100, he ? 1u : 2u, profile, 6.0, he ? 48 : 128}, dir / "seek.mp4", false);
    Ref<IUnknown> reader;
    ASSERT_TRUE(TheSession().ReaderFactory()->CreateReader(file.path.c_str(), reader.out(), 0, 0, nullptr));
    auto source = host::QueryRef<IPcmSource>(reader.get());
    auto seek = host::QueryRef<ISeekable>(reader.get());
    auto stream = host::QueryRef<IStreamSession>(reader.get());
    ASSERT_TRUE(source && seek && stream && stream->Open(nullptr));
    auto read = [&](size_t frames) {
      std::vector<int16_t> pcm, block(8192);
      while (pcm.size() < frames * 2) {
        uint32_t got = 0, state = 0;
        const auto want = static_cast<int32_t>(std::min(block.size(), frames * 2 - pcm.size()) * 2);
        if (!source->Read(block.data(), want, &got, &state, nullptr)) break;
        pcm.insert(pcm.end(), block.begin(), block.begin() + got / 2);
      }
      return pcm;
    };
    const std::vector<int16_t> full = read(SIZE_MAX / 4);
    const size_t length = full.size() / 2;
    ASSERT_EQ(length, 6u * 44100);
    for (const size_t frame : {size_t(0), size_t(1), size_t(1023), size_t(1024), size_t(2047), size_t(2048),
                               size_t(2049), size_t(100000), size_t(200001), length - 8192, length - 100}) {
      SCOPED_TRACE(frame);
      ASSERT_TRUE(seek->Seek(frame, nullptr));
      const std::vector<int16_t> got = read(8192);
      const size_t frames = std::min<size_t>(8192, length - frame);
      ASSERT_EQ(got.size(), frames * 2);
      double signal = 0, noise = 0;
      int largest = 0;
      for (size_t i = 0; i < got.size(); ++i) {
        const int want = full[frame * 2 + i], d = got[i] - want;
        signal += static_cast<double>(want) * want;
        noise += static_cast<double>(d) * d;
        largest = std::max(largest, std::abs(d));
      }
      if (he) {
        EXPECT_GE(noise == 0 ? 200 : 10 * std::log10(signal / noise), 60.0);
      } else {
        EXPECT_LE(largest, 2);
      }
    }
  }
}

}  // namespace

// ---- What an export that is given up, refused or fails leaves: nothing of itself ----

// Every file of a folder (and below) with its bytes.
std::map<std::string, std::vector<uint8_t>> Snapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    files[e.path().lexically_relative(folder).string()] =
        e.is_regular_file() ? ReadFile(e.path().string()) : std::vector<uint8_t>{};
  return files;
}

// An export to `path` of `seconds` at a constant 320 kbit/s, with or without its ADTS stream.
std::unique_ptr<Encoder> StartExport(const std::string& path, bool adts) {
  auto e = std::make_unique<Encoder>(PcmFormat{44100, 16, 2});
  e->settings().sampleRate = 0;
  e->settings().aacProfile = kProfileLc;
  e->settings().vbrMode = 0;
  e->settings().bitRate = 320;
  e->settings().exportAac = adts ? 1 : 0;
  EXPECT_TRUE(e->file->SetFileName(path.c_str(), nullptr));
  EXPECT_TRUE(e->session->Open(nullptr));
  return e;
}

// An encoder released without Close is how a host gives an export up (Ctrl-C): a new file and
// its stream never take their names, a video file keeps its bytes, nothing is left beside.
TEST(OutputFile, AnExportGivenUpLeavesNoTrace) {
  mp4_test::TempDir dir;
  DoExport({44100, 2, 4, 0.5, 0, 0, 1}, dir / "song.mp4");
  MakeVideo(dir / "video.mp4", false);
  const auto before = Snapshot(dir.path());
  const std::vector<int16_t> pcm = Signal(44100, 2, 44100 * 4);
  for (const char* name : {"song.mp4", "video.mp4", "new.mp4"}) {
    for (const size_t blocks : {1, 4, 40}) {
      SCOPED_TRACE(std::string(name) + ", " + std::to_string(blocks) + " blocks");
      {
        auto e = StartExport(dir / name, true);
        EXPECT_TRUE(e->WriteAll(pcm.data(), blocks * 16384, 16384));
      }
      EXPECT_TRUE(Snapshot(dir.path()) == before);
    }
  }
}

// Videos a player may read but the plug-in does not understand in full are neither added to nor
// replaced: the first Write fails (system error 13) and the file keeps its bytes.
TEST(OutputFile, VideosNotUnderstoodInFullAreRefusedAndKept) {
  mp4_test::TempDir dir;
  const std::string good = dir / "good.mp4";
  const CommandResult made = RunCommand(
      "ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=160x120:rate=10:duration=2 "
      "-c:v mpeg4 -movflags faststart " +
          Quote(good),
      true);
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::vector<uint8_t> video = ReadFile(good);
  auto write = [&](const std::string& name, std::vector<uint8_t> bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return dir / name;
  };
  auto patched = [&](const std::string& name, const std::string& box, size_t offset, uint8_t value) {
    std::vector<uint8_t> bytes = video;
    auto at = std::search(bytes.begin(), bytes.end(), box.begin(), box.end());
    EXPECT_NE(at, bytes.end()) << box;
    if (at != bytes.end()) at[static_cast<long>(offset)] = value;
    return write(name, bytes);
  };
  const std::string fragmented = dir / "fragmented.mp4";
  ASSERT_EQ(
      RunCommand("ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=160x120:rate=10:duration=2 -c:v mpeg4 "
                 "-movflags frag_keyframe+empty_moov " +
                 Quote(fragmented))
          .exitCode,
      0);
  const std::string refused[] = {
      write("truncated.mp4",
            std::vector<uint8_t>(video.begin(), video.end() - static_cast<long>(video.size() / 3))),
      patched("bad-stsc.mp4", "stsc", 4 + 4 + 4 + 3, 0),  // the first entry names chunk 0
      patched("external.mp4", "url ", 4 + 3, 0),          // the media is in another file
      fragmented,
  };
  for (const std::string& path : refused) {
    SCOPED_TRACE(path);
    const auto before = Snapshot(dir.path());
    auto e = StartExport(path, true);
    const std::vector<int16_t> pcm = Signal(44100, 2, 8192);
    Ref<IStatus> status;
    EXPECT_FALSE(e->sink->Write(pcm.data(), static_cast<uint32_t>(pcm.size() * 2), 0, status.out()));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->GetSystemError(), platform::kErrorInvalidData);
    e->session->Close(nullptr);
    e.reset();
    EXPECT_TRUE(Snapshot(dir.path()) == before);
  }
}

// One export per output: a second one to the same path (a new file, a video) fails at its first
// Write with system error 32, and the first one's file is whole; the path is free afterwards.
TEST(OutputFile, ASecondExportToAPathIsRefusedAtOnce) {
  mp4_test::TempDir dir;
  MakeVideo(dir / "video.mp4", false);
  const std::vector<int16_t> pcm = Signal(44100, 2, 44100);
  for (const char* name : {"new.mp4", "video.mp4"}) {
    SCOPED_TRACE(name);
    const std::string path = dir / name;
    auto first = StartExport(path, false);
    ASSERT_TRUE(first->WriteAll(pcm.data(), 16384, 16384));
    {
      auto second = StartExport(path, false);
      Ref<IStatus> status;
      EXPECT_FALSE(second->sink->Write(pcm.data(), 16384, 0, status.out()));
      ASSERT_TRUE(status);
      EXPECT_EQ(status->GetSystemError(), platform::kErrorSharingViolation);
    }
    ASSERT_TRUE(first->WriteAll(pcm.data() + 8192, pcm.size() * 2 - 16384, 16384));
    ASSERT_TRUE(first->session->Close(nullptr));
    first.reset();
    const std::vector<uint32_t> d = AudioDurations(path);
    EXPECT_EQ(std::accumulate(d.begin(), d.end(), 0u), 44100u);
    auto again = StartExport(path, false);
    EXPECT_TRUE(again->WriteAll(pcm, 16384));
    EXPECT_TRUE(again->session->Close(nullptr));
  }
  EXPECT_EQ(Leftovers(dir.path(), "video.mp4"), std::vector<std::string>{"new.mp4"});
}

// The ADTS stream is part of the export: a stream that cannot take its name (a read-only file,
// a folder there) fails Close with system error 5, and the old pair stays as it was.
TEST(OutputFile, AStreamThatCannotTakeItsNameFailsThePair) {
  mp4_test::TempDir dir;
  const std::string path = dir / "song.mp4", adts = dir / "song.aac";
  DoExport({44100, 2, 4, 0.5, 0, 0, 1}, path);
  MakeVideo(dir / "video.mp4", false);
  std::filesystem::create_directory(dir / "video.aac");
  std::filesystem::permissions(adts, std::filesystem::perms::owner_read);
  const std::vector<int16_t> pcm = Signal(44100, 2, 44100);
  for (const std::string& target : {path, dir / "video.mp4"}) {
    SCOPED_TRACE(target);
    const auto before = Snapshot(dir.path());
    auto e = StartExport(target, true);
    EXPECT_TRUE(e->WriteAll(pcm, 16384));
    Ref<IStatus> status;
    EXPECT_FALSE(e->session->Close(status.out()));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->GetSystemError(), platform::kErrorAccessDenied);
    e.reset();
    EXPECT_TRUE(Snapshot(dir.path()) == before);
  }
  std::filesystem::permissions(adts, std::filesystem::perms::owner_all);
}

// A full disk while audio goes into a video: the failing Write has cut the video back already.
TEST(OutputFile, AFullDiskDuringAnAddCutsTheVideoBackAtOnce) {
  mp4_test::TempDir dir;
  const std::string path = MakeVideo(dir / "video.mp4", false);
  const auto before = Snapshot(dir.path());
  auto e = StartExport(path, true);
  // 60 seconds at 320 kbit/s: the writer's buffer is written out a few times.
  const std::vector<int16_t> pcm = Signal(44100, 2, 44100 * 60);
  bool wrote = true;
  {
    test_process::FileSizeLimit limit(std::filesystem::file_size(path) + (64 << 10));
    for (size_t done = 0; wrote && done + 16384 <= pcm.size() * 2; done += 16384)
      wrote = e->sink->Write(reinterpret_cast<const uint8_t*>(pcm.data()) + done, 16384, 0, nullptr);
  }
  EXPECT_FALSE(wrote);
  EXPECT_TRUE(ReadFile(path) == before.at("video.mp4")) << "the video is cut back when the Write fails";
  EXPECT_FALSE(e->session->Close(nullptr));
  e.reset();
  EXPECT_TRUE(Snapshot(dir.path()) == before);
}

// Whether `mp4` and `aac` are one export's pair: the stream holds the file's samples.
bool IsPair(const std::string& mp4, const std::string& aac) {
  auto reader = mp4::Reader::Open(mp4);
  std::string error;
  const auto payloads = AdtsPayloads(ReadFile(aac), &error);
  if (!reader.ok() || !error.empty()) return false;
  const mp4::TrackInfo& track = reader->Track(0);
  if (payloads.size() != track.sampleCount) return false;
  for (uint32_t id = 1; id <= track.sampleCount; ++id)
    if (payloads[id - 1] != reader->ReadSample(track.id, id)->bytes) return false;
  return true;
}

// Killed at any moment, an export over an MP4/ADTS pair leaves the old pair or, once the next
// export to the path has cleaned up, the new one; never one of each. The moment between the two
// moves is rare for a kill, so it is also made by hand: the note the moves leave, a stream
// still under its temporary name.
TEST(OutputFile, AnAdtsExportKilledAtAnyPointLeavesOnePair) {
  mp4_test::TempDir dir;
  const std::string path = dir / "song.mp4", adts = dir / "song.aac";
  DoExport({44100, 2, 4, 0.5, 0, 0, 1}, path);
  const auto old = Snapshot(dir.path());
  auto run = [&](double killAfter) {
    const auto start = std::chrono::steady_clock::now();
    test_process::RunInChild(
        [&] {
          auto e = StartExport(path, true);
          const bool ok = e->WriteAll(Signal(44100, 2, 44100 * 30), 65536) && e->session->Close(nullptr);
          return ok ? 0 : 1;
        },
        killAfter);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  auto cleanUp = [&] {  // what the next export does first; this one is given up
    auto e = StartExport(path, true);
    EXPECT_TRUE(e->WriteAll(Signal(44100, 2, 8192), 16384));
  };
  const double took = run(-1);
  ASSERT_TRUE(IsPair(path, adts));
  const auto fresh = Snapshot(dir.path());
  ASSERT_FALSE(fresh == old);
  constexpr int kKills = 10;
  for (int k = 0; k < kKills; ++k) {
    SCOPED_TRACE("kill " + std::to_string(k));
    run(took * (k + 0.5) / kKills);
    cleanUp();
    const auto now = Snapshot(dir.path());
    EXPECT_EQ(now.size(), 2u);
    EXPECT_TRUE(now == old || now == fresh || IsPair(path, adts));
    EXPECT_TRUE(IsPair(path, adts) || now == old);
    // Every round starts from the old pair.
    for (const auto& [name, bytes] : old)
      std::ofstream(dir / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Killed between the moves: the MP4 file has its name, the stream not yet.
  const std::string staged = dir / "staged.mp4";
  DoExport({44100, 2, 4, 1.0, 0, 0, 1}, staged);
  std::filesystem::rename(staged, path);
  std::filesystem::rename(dir / "staged.aac", adts + ".tmp-half00");
  std::ofstream(path + ".tmp-pair") << "\n.tmp-half00\n";
  ASSERT_FALSE(IsPair(path, adts));
  cleanUp();
  EXPECT_TRUE(IsPair(path, adts));
  EXPECT_EQ(Snapshot(dir.path()).size(), 2u);
  // A note naming anything but a temporary file of the pair moves nothing.
  std::ofstream(dir / "other.txt") << "someone else's";
  std::ofstream(path + ".tmp-pair") << "/../other.txt\n\n";
  cleanUp();
  EXPECT_TRUE(std::filesystem::exists(dir / "other.txt"));
  EXPECT_TRUE(IsPair(path, adts));
  EXPECT_EQ(Snapshot(dir.path()).size(), 3u);
}

// On a 2 MB disk (a tmpfs of its own, in a mount namespace of a child) an ADTS export over a
// pair and an add to a video both fail, and every old file keeps its bytes and size.
TEST(OutputFile, ASmallDiskThatFillsLeavesTheOldFiles) {
  mp4_test::TempDir dir;
  DoExport({44100, 2, 4, 0.5, 0, 0, 1}, dir / "song.mp4");
  MakeVideo(dir / "video.mp4", false);
  const auto old = Snapshot(dir.path());
  const std::string disk = dir / "disk";
  std::filesystem::create_directory(disk);
  const int status = test_process::RunInChild([&] {
    if (!test_process::MountSmallDisk(disk, 2 << 20)) return 77;
    for (const auto& [name, bytes] : old)
      std::ofstream(disk + "/" + name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    int failures = 0;
    for (const char* name : {"song.mp4", "video.mp4"}) {
      auto e = StartExport(disk + "/" + name, true);
      // 60 seconds at 320 kbit/s: 2.4 MB, more than the disk holds.
      const bool wrote = e->WriteAll(Signal(44100, 2, 44100 * 60), 65536);
      const bool closed = e->session->Close(nullptr);
      e.reset();
      if (wrote && closed) return 2;
      if (!(Snapshot(disk) == old)) return 3;
      ++failures;
    }
    return failures == 2 ? 0 : 4;
  });
  if (status == 77) GTEST_SKIP() << "no tmpfs can be mounted here (not root?); the file size limits stand in";
  EXPECT_EQ(status, 0) << "2: an export succeeded on the full disk, 3: an old file changed";
}
