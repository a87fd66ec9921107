/*
 * Decodes one file through the plug-in's reader into a 16-bit sound file written by libsndfile.
 * RunDecode checks the arguments and output name first, then creates the reader, opens its
 * session, asks for the PCM format, seeks if told to, and copies blocks until the limit or the end
 * of the stream. The samples go to a temporary file that takes the output's name only after both
 * sides are closed without error. Exit status 2 means bad arguments, 1 a failure while working.
 */
#include <sndfile.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/progress.h"
#include "host/reader_handle.h"
#include "host/status_text.h"

namespace host {
namespace {

/// The container for an output name: WAV, FLAC or AIFF by extension; 0 for others.
int FormatForName(const std::string& name) {
  const size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  // The cast matters: tolower is undefined for a negative char, which a UTF-8 byte can be.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "wav") return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  if (ext == "flac") return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  if (ext == "aif" || ext == "aiff") return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
  return 0;
}

bool ParseCount(const char* text, uint64_t* out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  // strtoull accepts a minus sign and wraps the value, so a leading one is refused here. The end
  // check refuses "12x", and the errno check a number above 64 bits, for which strtoull returns
  // the maximum.
  if (!*text || *end || text[0] == '-' || errno == ERANGE) return false;
  *out = v;
  return true;
}

// A name beside `path` for the output while it is written; renamed over `path` at the end.
std::string TemporaryName(const std::string& path) {
  std::random_device random;
  char suffix[32];
  // The suffix is added to the whole path, so the file lies in the output's own folder and the
  // final rename stays on one file system.
  std::snprintf(suffix, sizeof suffix, ".tmp-%08x%08x", random(), random());
  return path + suffix;
}

}  // namespace

int RunDecode(Session& s, int argc, char** argv) {
  std::vector<std::string> files;
  uint64_t from = 0, limit = UINT64_MAX;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given last, without its value, falls through to the unknown option message.
    if ((a == "--from" || a == "--frames") && i + 1 < argc) {
      if (!ParseCount(argv[++i], a == "--from" ? &from : &limit)) {
        std::fprintf(stderr, "quarn-host: %s needs a number of sample frames\n", a.c_str());
        return 2;
      }
    } else if (a.rfind("--", 0) == 0) {
      std::fprintf(stderr, "quarn-host: unknown option '%s'\n", a.c_str());
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2) {
    std::fputs("usage: quarn-host decode FILE OUT.(wav|flac|aiff) [--from FRAME] [--frames N]\n", stderr);
    return 2;
  }
  const int container = FormatForName(files[1]);
  if (!container) {
    std::fprintf(stderr, "quarn-host: %s: the output must end in .wav, .flac or .aiff\n", files[1].c_str());
    return 2;
  }
  ReaderHandle r;
  std::string error;
  if (!r.Create(s, files[0], &error)) {
    std::fprintf(stderr, "quarn-host: %s: %s\n", files[0].c_str(), error.c_str());
    return 1;
  }
  if (!r.session->Open(nullptr)) {
    std::fprintf(stderr, "quarn-host: %s: the AAC track cannot be decoded\n", files[0].c_str());
    return 1;
  }
  quarn::PcmFormat f{};
  r.pcm->GetFormat(&f);
  if (f.channels == 0 || f.sampleRate == 0) {
    std::fprintf(stderr, "quarn-host: %s: the reader reports no PCM format\n", files[0].c_str());
    return 1;
  }
  // Frame 0 is where reading starts anyway, so no seek is made for it.
  if (from) {
    quarn::IStatus* status = nullptr;
    if (!r.seek->Seek(from, &status)) {
      std::fprintf(stderr, "quarn-host: %s: %s\n", files[0].c_str(), DescribeStatus(status, "seek failed").c_str());
      return 1;
    }
    if (status) status->Release();
  }

  SF_INFO info{};
  info.samplerate = int(f.sampleRate);
  info.channels = int(f.channels);
  // The container must be given here, since the temporary name no longer ends in the output's
  // extension.
  info.format = container;
  // Written under a temporary name, so a failed decode leaves what was at the output path.
  const std::string temporary = TemporaryName(files[1]);
  SNDFILE* out = sf_open(temporary.c_str(), SFM_WRITE, &info);
  if (!out) {
    std::fprintf(stderr, "quarn-host: %s: %s\n", files[1].c_str(), sf_strerror(nullptr));
    return 1;
  }
  const uint64_t length = r.frames->GetLengthFrames();
  // For 1000 frames, --from 400 leaves 600 and --from 1200 leaves 0 instead of wrapping. This
  // total feeds only the progress bar; the loop is bounded by the limit and the reader.
  const uint64_t total = std::min(limit, length > from ? length - from : 0);
  Progress progress("decode", total, f.sampleRate);
  const size_t frameBytes = size_t(f.channels) * 2;
  std::vector<int16_t> buffer(32768);
  uint64_t written = 0;
  int result = 0;
  int emptyReads = 0;  // a reader that keeps handing out nothing must not hold us forever
  while (written < limit && emptyReads < 1000) {
    uint32_t got = 0, state = 0;
    quarn::IStatus* status = nullptr;
    // In frames first: a frame count near 2^64 times the frame size would wrap.
    const uint64_t want = std::min<uint64_t>(buffer.size() * 2 / frameBytes, limit - written) * frameBytes;
    if (!r.pcm->Read(buffer.data(), int32_t(want), &got, &state, &status)) {
      // The end of the stream arrives as a failed read with its own code; it ends the loop with
      // the result still 0.
      if (status && status->GetErrorCode() == quarn::kErrorEndOfStream) {
        status->Release();
      } else {
        std::fprintf(stderr, "quarn-host: %s: %s\n", files[0].c_str(), DescribeStatus(status, "read failed").c_str());
        result = 1;
      }
      break;
    }
    const sf_count_t framesGot = sf_count_t(got / frameBytes);
    if (sf_writef_short(out, buffer.data(), framesGot) != framesGot) {
      std::fprintf(stderr, "quarn-host: %s: %s\n", files[1].c_str(), sf_strerror(out));
      result = 1;
      break;
    }
    // Only empty reads in a row count: one read with data starts the count again.
    emptyReads = got ? 0 : emptyReads + 1;
    written += uint64_t(framesGot);
    progress.Update(written);
  }
  // Closing writes out what is still buffered and completes the header, so it can fail after good
  // writes. An earlier error has already been printed and is not followed by a second message.
  if (sf_close(out) != 0 && result == 0) {
    std::fprintf(stderr, "quarn-host: %s: finishing the file failed\n", files[1].c_str());
    result = 1;
  }
  r.session->Close(nullptr);
  if (result == 0 && std::rename(temporary.c_str(), files[1].c_str()) != 0) {
    std::fprintf(stderr, "quarn-host: %s: %s\n", files[1].c_str(), std::strerror(errno));
    result = 1;
  }
  // This covers failures from reading, writing, closing and renaming alike, so no temporary file
  // stays behind.
  if (result != 0) std::remove(temporary.c_str());
  return result;
}

}  // namespace host
