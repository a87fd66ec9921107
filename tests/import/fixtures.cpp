#include "tests/import/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "mp4/mp4.h"
#include "tests/common/plugin_fixture.h"
#include "tests/common/oracle_tools.h"

namespace import_test {
namespace {

using mp4_test::MustRun;
using mp4_test::Quote;

mp4_test::TempDir& Folder() {
  static mp4_test::TempDir dir;
  return dir;
}

// `exprs` is one aevalsrc expression per channel, separated by '|'.
void Encode(const std::string& path, const std::string& exprs, int rate, double seconds,
            const std::string& extra = "") {
  MustRun("ffmpeg -nostdin -v error -y -f lavfi -i " +
          Quote("aevalsrc=exprs=" + exprs + ":s=" + std::to_string(rate) + ":d=" + std::to_string(seconds)) +
          " -c:a aac " + extra + " " + Quote(path));
}

// `source`'s streams copied into `path`, with ffmpeg input options `options`.
void Copy(const std::string& source, const std::string& path, const std::string& options) {
  MustRun("ffmpeg -nostdin -v error -y " + options + " -i " + Quote(source) + " -c copy " + Quote(path));
}

constexpr const char* kStereo = "0.5*sin(2*PI*440*t)|0.4*sin(2*PI*660*t)";
constexpr const char* kMono = "0.5*sin(2*PI*440*t)";

// Sets the average bit rate of the first decoder configuration descriptor (tag 4 inside
// `esds`): object type, stream type, 3 bytes buffer size, maximum, then average.
void SetAverageBitRate(const std::string& path, uint32_t bitRate) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  size_t at = text.find("esds");
  ASSERT_NE(at, std::string::npos);
  at = text.find('\x04', at + 8);
  ASSERT_NE(at, std::string::npos);
  ++at;
  while (bytes[at] & 0x80) ++at;  // the size's continuation bytes
  const size_t field = at + 1 + 1 + 1 + 3 + 4;
  for (int i = 0; i < 4; ++i) bytes[field + i] = static_cast<uint8_t>(bitRate >> (24 - 8 * i));
  WriteBytes(path, bytes);
}

// Replaces the first run of `from` in the file by `to` (of the same length).
void Patch(const std::string& path, const std::vector<uint8_t>& from, const std::vector<uint8_t>& to) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  ASSERT_NE(at, bytes.end()) << "pattern not in " << path;
  std::copy(to.begin(), to.end(), at);
  WriteBytes(path, bytes);
}

// ffmpeg's decoder specific information descriptor: tag 5, a 4-byte size of 5, then the
// AudioSpecificConfig of AAC LC with the SBR sync extension saying "no SBR".
std::vector<uint8_t> FfmpegConfig(std::vector<uint8_t> config) {
  const uint8_t header[] = {0x05, 0x80, 0x80, 0x80, 0x05};
  config.insert(config.begin(), std::begin(header), std::end(header));
  return config;
}

// A 0.5 s 44100 Hz stereo file whose configuration starts with `head` instead of 12 10.
void WithConfigHead(const std::string& path, std::vector<uint8_t> head) {
  Encode(path, kStereo, 44100, 0.5);
  head.insert(head.end(), {0x56, 0xE5, 0x00});
  Patch(path, FfmpegConfig({0x12, 0x10, 0x56, 0xE5, 0x00}), FfmpegConfig(head));
}

// The access units of `source`'s first track written anew by mp4/'s writer: with time scale
// `timeScale`, the times scaled by `scale` and rounded down as muxers do (so a coarse scale
// gives durations that differ by one), and the given configuration (the source's own when
// empty).
void Rewrite(const std::string& source, const std::string& path, uint32_t timeScale, double scale,
             std::vector<uint8_t> config = {}, const std::string& encoderDelay = "") {
  auto in = mp4::Reader::Open(source);
  ASSERT_TRUE(in.ok());
  const mp4::TrackInfo& t = in->Track(0);
  auto out = mp4::Writer::Create(path);
  ASSERT_TRUE(out.ok());
  auto track = out->AddAudioTrack(timeScale);
  ASSERT_TRUE(track.ok());
  ASSERT_TRUE(out->SetTrackEsConfiguration(*track, config.empty() ? *t.decoderConfig : config).ok());
  uint64_t written = 0;
  for (uint32_t id = 1; id <= t.sampleCount; ++id) {
    auto sample = in->ReadSample(t.id, id);
    ASSERT_TRUE(sample.ok());
    const auto end = static_cast<uint64_t>(static_cast<double>(sample->startTime + sample->duration) * scale);
    ASSERT_TRUE(out->WriteSample(*track, sample->bytes, end - written).ok());
    written = end;
  }
  if (!encoderDelay.empty()) out->SetFreeformTag("com.apple.iTunes", "iTunSMPB", encoderDelay);
  ASSERT_TRUE(out->Close().ok());
}

// lc44's copy at `path` with the 32-bit field `at` bytes after the type of its first `box`
// changed by `change`.
void ChangeField(const std::string& path, const char* box, size_t at,
                 const std::function<uint32_t(uint32_t)>& change) {
  std::vector<uint8_t> bytes = ReadBytes(Fixture("lc44.m4a"));
  const std::string text(bytes.begin(), bytes.end());
  const size_t field = text.find(box) + 4 + at;
  ASSERT_LT(field + 4, bytes.size());
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | bytes[field + i];
  value = change(value);
  for (int i = 0; i < 4; ++i) bytes[field + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  WriteBytes(path, bytes);
}

// lc44's copy at `path` with its first sample entry named `format`.
void RenameEntry(const std::string& path, const std::vector<uint8_t>& format) {
  WriteBytes(path, ReadBytes(Fixture("lc44.m4a")));
  Patch(path, {'m', 'p', '4', 'a', 0, 0, 0, 0, 0, 0},
        {format[0], format[1], format[2], format[3], 0, 0, 0, 0, 0, 0});
}

const std::map<std::string, std::function<void(const std::string&)>>& Recipes() {
  static const std::map<std::string, std::function<void(const std::string&)>> recipes = {
      {"lc44.m4a",
       [](const std::string& p) {
         // 441000 frames behind the encoder's 1024 of priming: a track of 442024 units whose
         // edit list presents the 441000. Without noise substitution the decoder has no
         // random state, so the output after a seek is bit for bit what continuous decoding
         // gives.
         Encode(p, kStereo, 44100, 11,
                "-af atrim=end_sample=441000 -b:a 128k -aac_pns 0 -movflags +faststart");
         SetAverageBitRate(p, 128000);
       }},
      {"mono48.m4a", [](const std::string& p) { Encode(p, kMono, 48000, 1); }},
      {"surround51.m4a",
       [](const std::string& p) {
         Encode(p,
                "0.5*sin(2*PI*440*t)|0.4*sin(2*PI*550*t)|0.3*sin(2*PI*660*t)|0.2*sin(2*PI*110*t)|"
                "0.3*sin(2*PI*770*t)|0.2*sin(2*PI*880*t):c=5.1",
                48000, 1);
       }},
      {"surround71.m4a",
       [](const std::string& p) {
         Encode(p,
                "0.5*sin(2*PI*440*t)|0.4*sin(2*PI*550*t)|0.3*sin(2*PI*660*t)|0.2*sin(2*PI*110*t)|"
                "0.3*sin(2*PI*770*t)|0.2*sin(2*PI*880*t)|0.2*sin(2*PI*990*t)|0.1*sin(2*PI*330*t):c=7.1",
                48000, 1);
       }},
      {"lc8.m4a", [](const std::string& p) { Encode(p, kMono, 8000, 1); }},
      {"lc8_implicit.m4a",
       [](const std::string& p) {
         // No sync extension any more (type 0): FAAD2 then assumes SBR below 24 kHz.
         Encode(p, kMono, 8000, 1);
         Patch(p, FfmpegConfig({0x15, 0x88, 0x56, 0xE5, 0x00}), FfmpegConfig({0x15, 0x88, 0x00, 0x00, 0x00}));
       }},
      {"lc22.m4a", [](const std::string& p) { Encode(p, kStereo, 22050, 2); }},
      {"lc22_implicit.m4a",
       [](const std::string& p) {
         Encode(p, kStereo, 22050, 2);
         Patch(p, FfmpegConfig({0x13, 0x90, 0x56, 0xE5, 0x00}), FfmpegConfig({0x13, 0x90, 0x00, 0x00, 0x00}));
       }},
      {"mono48_scale90000.m4a",
       [](const std::string& p) { Rewrite(Fixture("mono48.m4a"), p, 90000, 90000 / 48000.0); }},
      {"mono48_scale1000.m4a",
       [](const std::string& p) { Rewrite(Fixture("mono48.m4a"), p, 1000, 1000 / 48000.0); }},
      {"unfragmented.m4a", [](const std::string& p) { Encode(p, kStereo, 44100, 1.5); }},
      {"fragmented.m4a",
       [](const std::string& p) {
         Encode(p, kStereo, 44100, 1.5, "-movflags frag_keyframe+empty_moov -frag_duration 200000");
       }},
      {"fragmented_dash.m4a",
       [](const std::string& p) { Encode(p, kStereo, 44100, 1.5, "-movflags +dash"); }},
      // Stream-copied cuts of lc44 (their edit lists start inside a unit) and lc44 behind a
      // leading empty edit; ffmpeg decodes each as its edit list says.
      {"cut_0.5.m4a", [](const std::string& p) { Copy(Fixture("lc44.m4a"), p, "-ss 0.5"); }},
      {"cut_3.01.m4a", [](const std::string& p) { Copy(Fixture("lc44.m4a"), p, "-ss 3.01"); }},
      {"cut_7.777.m4a", [](const std::string& p) { Copy(Fixture("lc44.m4a"), p, "-ss 7.777"); }},
      {"offset_0.5.m4a", [](const std::string& p) { Copy(Fixture("lc44.m4a"), p, "-itsoffset 0.5"); }},
      // lc44 with its sample entry renamed: protected (iTunes' and the common encryption's
      // names) or another codec, the esds inside left as it was.
      // lc44 with a table that does not fit: a first unit 2^31 units long (its stts entry's
      // delta), one sample more in stsz than its sizes.
      {"stts_delta_2p31.m4a",
       [](const std::string& p) { ChangeField(p, "stts", 12, [](uint32_t) { return 1u << 31; }); }},
      {"stsz_count_plus1.m4a",
       [](const std::string& p) { ChangeField(p, "stsz", 8, [](uint32_t n) { return n + 1; }); }},
      {"entry_enca.m4a",
       [](const std::string& p) {
         RenameEntry(p, {'e', 'n', 'c', 'a'});
       }},
      {"entry_drms.m4a",
       [](const std::string& p) {
         RenameEntry(p, {'d', 'r', 'm', 's'});
       }},
      {"entry_alac.m4a",
       [](const std::string& p) {
         RenameEntry(p, {'a', 'l', 'a', 'c'});
       }},
      {"entry_ac-3.m4a",
       [](const std::string& p) {
         RenameEntry(p, {'a', 'c', '-', '3'});
       }},
      {"video_first.mp4", [](const std::string& p) { mp4_test::MakeVideoFile(p, 2, true); }},
      {"video_only.mp4", [](const std::string& p) { mp4_test::MakeVideoFile(p, 1, false); }},
      {"tagged.m4a",
       [](const std::string& p) {
         Encode(p, kStereo, 44100, 0.5,
                "-metadata title='Caf\xC3\xA9 Song' -metadata artist='The Artist' -metadata album='An Album' "
                "-metadata date=1999 -metadata genre=Jazz");
       }},
      {"tags_utf8.m4a",
       [](const std::string& p) {
         Encode(p, kStereo, 44100, 0.5,
                "-metadata title='Caf\xC3\xA9 Z\xC3\xBCrich' "
                "-metadata artist='\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\xAE\xE6\xAD\x8C' "
                "-metadata album='\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0'");
       }},
      {"tags_raw.m4a",
       [](const std::string& p) {
         // As tools that store the host's bytes write them: 1252 and 1251 text, no UTF-8.
         Encode(p, kStereo, 44100, 0.5,
                "-metadata title='CafX Song' -metadata artist=RUSSIA -metadata album=Plain");
         Patch(p, {'C', 'a', 'f', 'X'}, {'C', 'a', 'f', 0xE9});
         Patch(p, {'R', 'U', 'S', 'S', 'I', 'A'}, {0xCC, 0xEE, 0xF1, 0xEA, 0xE2, 0xE0});
       }},
      {"title_only.m4a",
       [](const std::string& p) { Encode(p, kStereo, 44100, 0.5, "-metadata title=Alone"); }},
      {"numeric_genre.m4a",
       [](const std::string& p) {
         Encode(p, kStereo, 44100, 0.5);
         MustRun("AtomicParsley " + Quote(p) + " --genre Rock --overWrite");
       }},
      {"sbr_signalled22.m4a",
       [](const std::string& p) {
         // The 22050 Hz core with its sync extension turned to "SBR present, 44100 Hz".
         Encode(p, kStereo, 22050, 2);
         Patch(p, FfmpegConfig({0x13, 0x90, 0x56, 0xE5, 0x00}), FfmpegConfig({0x13, 0x90, 0x56, 0xE5, 0xA0}));
       }},
      {"he_sbr44.m4a",
       [](const std::string& p) {
         // HE as the exporter writes it: the core at half the rate, SBR signalled explicitly,
         // 2048 frames per access unit at 44100 Hz.
         Rewrite(Fixture("lc22.m4a"), p, 44100, 2, mp4::AacConfigHeSbr(22050, 2));
       }},
      // lc44's units without its edit list, the encoder-delay tag saying the same: 1024 of
      // priming, 344 of padding, 441000 frames.
      {"delay_tag.m4a",
       [](const std::string& p) {
         Rewrite(Fixture("lc44.m4a"), p, 44100, 1, {},
                 " 00000000 00000400 00000158 000000000006BAA8 00000000 00000000 00000000 00000000");
       }},
      // he_sbr44 with an encoder-delay tag at the core rate: 1024 of priming, 44100 frames
      // (2048 and 88200 at the output rate).
      {"he_delay_tag.m4a",
       [](const std::string& p) {
         Rewrite(Fixture("lc22.m4a"), p, 44100, 2, mp4::AacConfigHeSbr(22050, 2),
                 " 00000000 00000400 00000000 000000000000AC44 00000000 00000000 00000000 00000000");
       }},
      {"timescale_half.m4a", [](const std::string& p) { Rewrite(Fixture("lc44.m4a"), p, 22050, 0.5); }},
      {"timescale_double.m4a", [](const std::string& p) { Rewrite(Fixture("lc44.m4a"), p, 88200, 2); }},
      {"ssr_config.m4a",
       [](const std::string& p) {
         WithConfigHead(p, {0x1A, 0x10});
       }},  // object type 3
      {"rate_index13.m4a",
       [](const std::string& p) {
         WithConfigHead(p, {0x16, 0x90});
       }},
      {"channel_config0.m4a",
       [](const std::string& p) {
         WithConfigHead(p, {0x12, 0x00});
       }},
      {"two_sound_tracks.mp4",
       [](const std::string& p) {
         // MP3 first: its decoder configuration descriptor has no specific information.
         MustRun(
             "ffmpeg -nostdin -v error -y -f lavfi -i sine=sample_rate=44100:d=1 -f lavfi -i "
             "sine=sample_rate=44100:d=1 -map 0 -map 1 -c:a:0 libmp3lame -c:a:1 aac " +
             Quote(p));
       }},
      {"two_sound_tracks_ids_swapped.mp4",
       [](const std::string& p) {
         // The same tracks with ids against file order: the MP3 track (first) has id 2.
         std::vector<uint8_t> bytes = ReadBytes(Fixture("two_sound_tracks.mp4"));
         const std::string text(bytes.begin(), bytes.end());
         uint8_t id = 2;
         for (size_t at = text.find("tkhd"); at != std::string::npos; at = text.find("tkhd", at + 4), --id) {
           ASSERT_EQ(bytes[at + 4], 0) << "tkhd version 0 expected";
           bytes[at + 4 + 4 + 4 + 4 + 3] = id;  // version and flags, two times, then the id
         }
         ASSERT_EQ(id, 0);
         WriteBytes(p, bytes);
       }},
      {"text.txt",
       [](const std::string& p) { std::ofstream(p) << "This is a plain text file, not MPEG-4.\n"; }},
  };
  return recipes;
}

}  // namespace

std::string ScratchPath(const std::string& name) { return Folder().Path(name); }

std::string Fixture(const std::string& name) {
  static std::map<std::string, std::string> made;
  if (auto it = made.find(name); it != made.end()) return it->second;
  const auto recipe = Recipes().find(name);
  if (recipe == Recipes().end()) {
    ADD_FAILURE() << "no fixture named " << name;
    return ScratchPath(name);
  }
  const std::string path = ScratchPath(name);
  recipe->second(path);
  return made[name] = path;
}

std::vector<uint8_t> ReadBytes(const std::string& path) { return mp4_test::ReadFileBytes(path); }
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  mp4_test::WriteFileBytes(path, bytes);
}

std::vector<uint8_t> FaadPcm(const std::string& path) {
  // faad reads only files whose audio is not interleaved with other tracks: it gets the
  // sound track alone, its access units copied as they are.
  const std::string audio = path + ".audio.m4a", out = path + ".faad.raw";
  MustRun("ffmpeg -nostdin -v error -y -i " + Quote(path) + " -map 0:a:0 -c copy " + Quote(audio));
  MustRun("faad -f 2 -o " + Quote(out) + " " + Quote(audio));
  return ReadBytes(out);
}

std::vector<uint8_t> FfmpegPcm(const std::string& path) {
  const std::string out = path + ".ffmpeg.raw";
  MustRun("ffmpeg -nostdin -v error -y -i " + Quote(path) + " -f s16le " + Quote(out));
  return ReadBytes(out);
}

quarn::IPluginComponent* Importer() {
  static Ref<quarn::IPluginComponent> importer = [] {
    Ref<quarn::IPluginComponent> enumerator(plugin_test::Plugin().GetPrimaryAudioObject());
    auto components = host::QueryRef<quarn::IComponentEnumerator>(enumerator.get());
    Ref<quarn::IPluginComponent> component;
    if (!components || !components->GetComponent(0, component.out())) ADD_FAILURE() << "no component 0";
    return component;
  }();
  return importer.get();
}

quarn::IReaderFactory* Factory() {
  static quarn::IReaderFactory* factory = [] {
    void* out = nullptr;
    if (Importer()->QueryInterface(&quarn::IReaderFactory::kIid, &out) != quarn::kOk) {
      ADD_FAILURE() << "import descriptor without IReaderFactory";
      return static_cast<quarn::IReaderFactory*>(nullptr);
    }
    Importer()->Release();  // the factory's reference belongs to the descriptor
    return static_cast<quarn::IReaderFactory*>(out);
  }();
  return factory;
}

int32_t ReadyToFinish() { return plugin_test::Plugin().ReadyToFinish(); }

Created Create(const std::string& path) {
  Created c;
  quarn::IUnknown* const untouched = reinterpret_cast<quarn::IUnknown*>(uintptr_t(1));
  quarn::IUnknown* reader = untouched;
  quarn::IStatus* status = nullptr;
  c.ok = Factory()->CreateReader(path.c_str(), &reader, 0, 0, &status);
  EXPECT_NE(reader, untouched) << "CreateReader left its out pointer as it was";
  if (reader != untouched) c.reader.reset(reader);
  c.status.reset(status);
  EXPECT_EQ(c.ok, c.reader.get() != nullptr);
  return c;
}

ReadOutcome ReadToEnd(quarn::IPcmSource* pcm, int32_t chunk, int maxReads) {
  ReadOutcome r;
  std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
  while (r.reads < maxReads) {
    ++r.reads;
    uint32_t got = 0, state = 0;
    quarn::IStatus* status = nullptr;
    if (!pcm->Read(buffer.data(), chunk, &got, &state, &status)) {
      r.endState = state;
      r.endError = status ? status->GetErrorCode() : 0;
      if (status) status->Release();
      break;
    }
    EXPECT_EQ(status, nullptr);
    EXPECT_EQ(state, 0u);
    r.pcm.insert(r.pcm.end(), buffer.begin(), buffer.begin() + got);
  }
  return r;
}

}  // namespace import_test
