/*
 * Exports sound files to MP4 through the plug-in's encoder. RunEncode works in three passes: it
 * opens each input and prepares an encoder with file name, tags and length, then configures the
 * encoders together through the settings dialog when that is needed, and only then encodes them
 * one after another. A bad input or a cancelled dialog therefore stops the run before any encoding
 * starts. Encode moves audio from libsndfile as floats through PcmConverter into 16-bit samples
 * for the encoder's sink.
 */
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/encoder_handle.h"
#include "host/interface_text.h"
#include "host/pcm_converter.h"
#include "host/progress.h"
#include "host/settings_automation.h"
#include "host/status_text.h"

namespace host {
namespace {

// One input with its encoder, kept from the first pass to the last. It owns the sound file, so an
// early return from RunEncode closes those already opened.
struct Input {
  std::string path;
  SNDFILE* file = nullptr;
  SF_INFO info{};
  std::string output;
  EncoderHandle encoder;
  ~Input() {
    if (file) sf_close(file);
  }
};

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // "music/a.b.wav" gives "a.b"; a name whose only dot comes first, such as ".wav", is kept whole.
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

void SetTags(Input& in, const std::map<std::string, std::string>& given) {
  struct TagSource {
    const char* option;
    int sndfileId;
    void (QUARN_THISCALL quarn::ITagWriter::*setter)(const char*);
  };
  static const TagSource kTags[] = {
      {"--title", SF_STR_TITLE, &quarn::ITagWriter::SetTitle},
      {"--artist", SF_STR_ARTIST, &quarn::ITagWriter::SetArtist},
      {"--album", SF_STR_ALBUM, &quarn::ITagWriter::SetAlbum},
      {"--year", SF_STR_DATE, &quarn::ITagWriter::SetYear},
      {"--genre", SF_STR_GENRE, &quarn::ITagWriter::SetGenre},
  };
  for (const auto& t : kTags) {
    const auto it = given.find(t.option);
    const char* own = sf_get_string(in.file, t.sndfileId);
    // An option wins over the input's own tag even when its text is empty: --title "" then sets no
    // title at all, since empty texts are skipped below.
    const char* text = it != given.end() ? it->second.c_str() : own;
    if (text && *text) (in.encoder.tags.get()->*t.setter)(ToInterfaceText(text).c_str());
  }
}

// Encodes one input through its configured encoder.
bool Encode(Input& in) {
  quarn::IStatus* status = nullptr;
  if (!in.encoder.session->Open(&status)) {
    std::fprintf(stderr, "quarn-host: %s: %s\n", in.output.c_str(), DescribeStatus(status, "open failed").c_str());
    return false;
  }
  if (status) status->Release();
  quarn::PcmFormat want{};
  in.encoder.sink->GetFormat(&want);
  // The sink names the rate and channel count it wants, which may differ from the input's; the
  // converter bridges the two.
  PcmConverter converter(uint32_t(in.info.samplerate), uint32_t(in.info.channels), want.sampleRate, want.channels);
  std::string error;
  if (!converter.Ok(&error)) {
    std::fprintf(stderr, "quarn-host: %s: %s\n", in.path.c_str(), error.c_str());
    // The session is open by now, so this early return has to close it.
    in.encoder.session->Close(nullptr);
    return false;
  }
  Progress progress("encode " + BaseName(in.path), uint64_t(in.info.frames), uint32_t(in.info.samplerate));
  constexpr sf_count_t kBlock = 8192;
  std::vector<float> block(size_t(kBlock) * size_t(in.info.channels));
  std::vector<int16_t> pcm;
  uint64_t done = 0;
  bool ok = true;
  // Hands the converted samples to the sink and empties the buffer for the next block. A block
  // that converted to nothing is skipped and counts as success. The sink takes bytes, so 16384
  // samples are passed as 32768.
  auto write = [&]() {
    if (pcm.empty()) return true;
    quarn::IStatus* st = nullptr;
    if (!in.encoder.sink->Write(pcm.data(), uint32_t(pcm.size() * 2), 0, &st)) {
      std::fprintf(stderr, "quarn-host: %s: %s\n", in.output.c_str(), DescribeStatus(st, "write failed").c_str());
      return false;
    }
    if (st) st->Release();
    pcm.clear();
    return true;
  };
  for (;;) {
    const sf_count_t got = sf_readf_float(in.file, block.data(), kBlock);
    if (got <= 0) break;
    converter.Convert(block.data(), size_t(got), pcm);
    if (!(ok = write())) break;
    // Progress counts input frames, as its total does, because the output rate may be another.
    done += uint64_t(got);
    progress.Update(done);
  }
  if (ok) {
    // The converter can still hold samples after the last block. After a failed write this step is
    // skipped.
    converter.Finish(pcm);
    ok = write();
  }
  // Close finishes the file; its failure (a full disk at the last write) is the export's.
  quarn::IStatus* closeStatus = nullptr;
  if (!in.encoder.session->Close(&closeStatus)) {
    // A failed write has already printed its message, so the status of this second failure is only
    // released.
    if (ok)
      std::fprintf(stderr, "quarn-host: %s: %s\n", in.output.c_str(),
                   DescribeStatus(closeStatus, "finishing the file failed").c_str());
    else if (closeStatus)
      closeStatus->Release();
    ok = false;
  } else if (closeStatus) {
    closeStatus->Release();
  }
  // An export that never received a sample writes no file; say so rather than report success.
  if (ok && done == 0) {
    std::fprintf(stderr, "quarn-host: %s: no audio to encode; %s was not written\n", in.path.c_str(),
                 in.output.c_str());
    return false;
  }
  return ok;
}

}  // namespace

int RunEncode(Session& s, int argc, char** argv) {
  std::vector<std::string> paths;
  std::map<std::string, std::string> tags;
  std::string output, outDir;
  int preset = -1;
  bool interactive = false;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "-o" && hasValue) {
      output = argv[++i];
    } else if (a == "-d" && hasValue) {
      outDir = argv[++i];
    } else if ((a == "--title" || a == "--artist" || a == "--album" || a == "--year" || a == "--genre") && hasValue) {
      tags[a] = argv[++i];
    } else if (a == "--preset" && hasValue) {
      char* end = nullptr;
      preset = int(std::strtol(argv[++i], &end, 10));
      // The end check refuses "12x"; an empty value parses as 0 and fails the range.
      if (*end || preset < 1 || preset > 16) {
        std::fputs("quarn-host: --preset takes a row from 1 to 16\n", stderr);
        return 2;
      }
    } else if (a == "--settings") {
      interactive = true;
    } else if (a.rfind("-", 0) == 0) {
      std::fprintf(stderr, "quarn-host: unknown option '%s'\n", a.c_str());
      return 2;
    } else {
      paths.push_back(a);
    }
  }
  // The middle test is true when both or neither of -o and -d are given, so exactly one is
  // required.
  if (paths.empty() || output.empty() == outDir.empty() || (!output.empty() && paths.size() > 1)) {
    std::fputs(
        "usage: quarn-host encode IN... (-o OUT.mp4 | -d OUTDIR) [--title T] [--artist A] [--album B]\n"
        "                         [--year Y] [--genre G] [--preset N] [--settings]\n"
        "       (-o takes one input; -d writes OUTDIR/NAME.mp4 for each)\n",
        stderr);
    return 2;
  }

  std::vector<std::unique_ptr<Input>> inputs;
  for (const auto& p : paths) {
    auto in = std::make_unique<Input>();
    in->path = p;
    in->file = sf_open(p.c_str(), SFM_READ, &in->info);
    if (!in->file) {
      std::fprintf(stderr, "quarn-host: %s: %s\n", p.c_str(), sf_strerror(nullptr));
      return 1;
    }
    // With -d out, music/a.wav becomes out/a.mp4.
    in->output = output.empty() ? outDir + "/" + BaseName(p) + ".mp4" : output;
    const quarn::PcmFormat source{uint32_t(in->info.samplerate), 16, uint32_t(in->info.channels)};
    std::string error;
    if (!in->encoder.Create(s, source, &error)) {
      std::fprintf(stderr, "quarn-host: %s\n", error.c_str());
      return 1;
    }
    quarn::IStatus* status = nullptr;
    if (!in->encoder.file->SetFileName(in->output.c_str(), &status)) {
      std::fprintf(stderr, "quarn-host: %s: %s\n", in->output.c_str(), DescribeStatus(status, "refused").c_str());
      return 1;
    }
    SetTags(*in, tags);
    // The encoder takes the length in 32 bits, so 5000000000 frames are passed as 4294967295
    // instead of a wrapped number.
    in->encoder.length->SetSourceLength(uint32_t(std::min<sf_count_t>(in->info.frames, UINT32_MAX)));
    inputs.push_back(std::move(in));
  }

  // A single input with neither option skips the dialog and keeps the settings its encoder was
  // created with. Several inputs go through it as one list, so one confirmation covers them.
  if (preset > 0 || interactive || inputs.size() > 1) {
    std::vector<quarn::IUnknown*> list;
    // These pointers are borrowed; the inputs keep their references.
    for (auto& in : inputs) list.push_back(in->encoder.file.get());
    const bool confirmed = ConfigureWithDialog(s, list, preset, interactive);
    if (!confirmed) {
      std::fputs("quarn-host: the settings dialog was cancelled; nothing encoded\n", stderr);
      return 1;
    }
  }

  int result = 0;
  for (auto& in : inputs) {
    if (!Encode(*in)) {
      // A failed input does not stop the rest, but the exit status remembers it.
      result = 1;
      continue;
    }
    std::printf("%s -> %s\n", in->path.c_str(), in->output.c_str());
  }
  return result;
}

}  // namespace host
