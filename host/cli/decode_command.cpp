#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "host/cli/channel_layout.h"
#include "host/cli/command_line.h"
#include "host/cli/encode_job.h"
#include "host/cli/terminal.h"
#include "host/cli/wav_header.h"
#include "host/cli/commands.h"
#include "host/cli/output_plan.h"
#include "host/cli/pcm_file.h"
#include "host/cli/progress.h"
#include "host/session/reader_handle.h"
#include "host/session/status_text.h"

namespace host {
namespace {

struct DecodeOptions {
  std::string input, output;
  uint64_t from = 0;
  uint64_t limit = UINT64_MAX;
  OutputPolicy policy;
  bool forceName = false;  // WAV under a name of another format's
  bool quiet = false;
};

// Reads the arguments; 0, or the exit status of a usage error (printed).
int ParseDecode(const Args& args, DecodeOptions& o) {
  ArgReader reader("decode", args);
  std::vector<std::string> files;
  while (!reader.Done() && !reader.Failed()) {
    const std::string a = reader.Take();
    if (a == "--from") o.from = reader.Count(a).value_or(0);
    else if (a == "--frames") o.limit = reader.Count(a).value_or(0);
    else if (a == "-y") o.policy.replace = true;
    else if (a == "-n") o.policy.skipExisting = true;
    else if (a == "--force-name") o.forceName = true;
    else if (a == "-q" || a == "--quiet") o.quiet = true;
    else if (IsOption(a)) reader.Fail("unknown option '" + a + "'");
    else files.push_back(a);
  }
  if (reader.Failed()) return reader.Report();
  if (files.size() != 2) return UsageError("decode", "give one MP4 file and one output");
  o.input = files[0];
  o.output = files[1];
  if (o.input == "-")
    return UsageError("decode", "the MP4 input must be a file (it is read out of order); '-' is none");
  if (o.policy.replace && o.policy.skipExisting)
    return UsageError("decode", "-y and -n contradict each other");
  return 0;
}

uint32_t ChannelMask(uint32_t channels) {
  const ChannelLayout* layout = LayoutForChannels(channels);
  return layout ? layout->mask : 0;
}

std::string Minutes(uint64_t frames, uint32_t rate) {
  return FormatClock(rate ? static_cast<double>(frames / rate) : 0);
}

// Copies what the reader delivers into `out`; the frames written, or nothing after a
// failure (printed).
std::optional<uint64_t> Copy(ReaderHandle& r, const DecodeOptions& o, const quarn::PcmFormat& f,
                             uint64_t total, PcmOutput& out) {
  Progress progress("decode " + BaseName(o.input), total, f.sampleRate, !o.quiet && ErrorIsTerminal());
  const size_t frameBytes = static_cast<size_t>(f.channels) * 2;
  std::vector<int16_t> buffer(32768);
  uint64_t written = 0;
  int emptyReads = 0;  // a reader that keeps handing out nothing must not hold us forever
  std::string error;
  while (written < o.limit && emptyReads < 1000) {
    uint32_t got = 0, state = 0;
    Ref<quarn::IStatus> status;
    // In frames first: a frame count near 2^64 times the frame size would wrap.
    const uint64_t want = std::min<uint64_t>(buffer.size() * 2 / frameBytes, o.limit - written) * frameBytes;
    if (!r.pcm->Read(buffer.data(), static_cast<int32_t>(want), &got, &state, status.out())) {
      if (status && status->GetErrorCode() == quarn::kErrorEndOfStream) break;
      progress.Message(stderr, "quarn-host: " + o.input + ": " + DescribeStatus(status, "read failed") +
                                   " after " + std::to_string(written) + " of " + std::to_string(total) +
                                   " sample frames");
      return std::nullopt;
    }
    if (gInterrupted) {
      progress.Message(stderr, "quarn-host: " + o.output + ": interrupted; not written");
      return std::nullopt;
    }
    const size_t frames = got / frameBytes;
    if (const ChannelLayout* layout = LayoutForChannels(f.channels))
      ToFileOrder(*layout, buffer.data(), frames);
    if (!out.Write(buffer.data(), frames, &error)) {
      progress.Message(stderr, "quarn-host: " + o.output + ": " + error);
      return std::nullopt;
    }
    emptyReads = got ? 0 : emptyReads + 1;
    written += frames;
    progress.Update(written);
  }
  return written;
}

// Opens the reader at the start frame: false after printing why (the session closed again).
bool OpenAtStart(Session& s, const DecodeOptions& o, ReaderHandle& r, quarn::PcmFormat& f, uint64_t& length) {
  std::string error;
  if (!r.Create(s, o.input, &error)) {
    std::fprintf(stderr, "quarn-host: %s: %s\n", o.input.c_str(), error.c_str());
    return false;
  }
  if (!r.session->Open(nullptr)) {
    std::fprintf(stderr, "quarn-host: %s: the AAC track cannot be decoded\n", o.input.c_str());
    return false;
  }
  r.pcm->GetFormat(&f);
  std::string problem;
  const uint64_t frameBytes = static_cast<uint64_t>(f.channels) * 2;
  length = frameBytes ? r.pcm->GetTotalBytes() / frameBytes : 0;
  Ref<quarn::IStatus> status;
  if (f.channels == 0 || f.sampleRate == 0) {
    problem = "the reader reports no PCM format";
  } else if (o.from >= length && length > 0) {
    problem = "--from " + std::to_string(o.from) + " is past the end (" + std::to_string(length) +
              " sample frames)";
  } else if (o.from && !r.seek->Seek(o.from, status.out())) {
    problem = DescribeStatus(status, "seek failed");
  }
  if (problem.empty()) return true;
  std::fprintf(stderr, "quarn-host: %s: %s\n", o.input.c_str(), problem.c_str());
  r.session->Close(nullptr);
  return false;
}

// Where decode writes: a file staged beside its name, or a stream (standard output, a pipe
// or device at the name) written in order. Null after printing why.
struct DecodeTarget {
  StagedOutput staged;
  std::FILE* stream = nullptr;
  bool ownStream = false;
  std::unique_ptr<PcmOutput> out;

  ~DecodeTarget() {
    out.reset();
    if (ownStream) std::fclose(stream);
  }
  bool Open(const DecodeOptions& o, const PlannedOutput& plan, const quarn::PcmFormat& f,
            std::string* error) {
    const uint32_t mask = ChannelMask(f.channels);
    if (o.output == "-") {
      stream = stdout;
      UseBinaryStream(stream);
    } else if (plan.inPlace) {
      // A pipe or device: written into as it is; a pipe's open waits for its reader.
      if (PcmOutput::CanWrite(o.output) && !HasWavExtension(o.output)) {
        *error = "only WAV is written into a pipe or device";
        return false;
      }
      errno = 0;
      if (!(stream = std::fopen(o.output.c_str(), "wb"))) {
        *error = ErrnoText(errno);
        return false;
      }
      ownStream = true;
    }
    if (stream)
      return static_cast<bool>(out = PcmOutput::CreateStream(stream, f.sampleRate, f.channels, mask, error));
    return staged.Begin(o.output, false, error) &&
           (out =
                PcmOutput::Create(staged.Path(), PcmOutput::CanWrite(o.output) ? o.output : o.output + ".wav",
                                  f.sampleRate, f.channels, mask, error));
  }
  bool Finish(bool replace, std::string* error) {
    return out->Close(error) && (stream || staged.Commit(replace, error));
  }
};

}  // namespace

int RunDecode(HostContext& context, const Args& args) {
  DecodeOptions o;
  if (const int status = ParseDecode(args, o)) return status;
  std::vector<PlannedOutput> plan{{o.input, o.output}};
  if (o.output != "-") {
    if (const int status = PlanOutputs({o.input}, o.output, "", o.policy, &plan)) return status;
    if (plan[0].skip) return 0;
    // A pipe or device takes WAV whatever its name.
    if (!plan[0].inPlace && !o.forceName && !PcmOutput::CanWrite(o.output))
      return UsageError("decode",
                        o.output +
                            ": the output must end in .wav, .flac or .aiff ('-' writes WAV to standard "
                            "output)");
  }
  Session* s = context.OpenSession();
  if (!s) return 1;

  ReaderHandle r;
  quarn::PcmFormat f{};
  uint64_t length = 0;
  if (!OpenAtStart(*s, o, r, f, length)) return 1;

  std::string error;
  // A file is written under a temporary name, so a failed decode leaves what was at its path.
  DecodeTarget target;
  if (!target.Open(o, plan[0], f, &error)) {
    std::fprintf(stderr, "quarn-host: %s: %s\n", o.output.c_str(), error.c_str());
    r.session->Close(nullptr);
    return 1;
  }
  CatchInterrupts();
  const uint64_t expected = std::min(o.limit, length - std::min(o.from, length));
  const std::optional<uint64_t> written = Copy(r, o, f, expected, *target.out);
  r.session->Close(nullptr);
  if (gInterrupted) return 130;
  if (!written) return 1;
  if (!target.Finish(o.policy.replace, &error)) {
    std::fprintf(stderr, "quarn-host: %s: %s\n", o.output.c_str(), error.c_str());
    return 1;
  }
  if (*written < expected) {
    // The reader delivered less than the stream's length says: a damaged or cut file.
    std::fprintf(stderr,
                 "quarn-host: %s: the reader delivered %llu of %llu sample frames (%s of %s); %s holds what "
                 "could be decoded\n",
                 o.input.c_str(), (unsigned long long)*written, (unsigned long long)expected,
                 Minutes(*written, f.sampleRate).c_str(), Minutes(expected, f.sampleRate).c_str(),
                 o.output.c_str());
    return 1;
  }
  return 0;
}

}  // namespace host
