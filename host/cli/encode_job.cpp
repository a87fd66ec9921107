#include "host/cli/encode_job.h"

#include <csignal>
#include <cstdio>
#include <vector>

#include "host/cli/aac_facts.h"
#include "host/session/interface_text.h"
#include "host/cli/pcm_converter.h"
#include "host/cli/pcm_file.h"
#include "host/cli/settings_summary.h"
#include "host/session/status_text.h"
#include "host/cli/tag_options.h"
#include "mp4/sampling_frequencies.h"

namespace host {

std::atomic<bool> gInterrupted{false};

namespace {

extern "C" void OnInterrupt(int) { gInterrupted = true; }

void Fail(Progress& progress, const std::string& what, const std::string& why) {
  progress.Message(stderr, "quarn-host: " + what + ": " + why);
}

// The status of a failed export; when the encoder library refused the settings without
// saying why, with what a user can change about them.
std::string ExportFailure(const Ref<quarn::IStatus>& status, const std::string& fallback,
                          const quarn::PcmFormat& format) {
  std::string text = DescribeStatus(status, fallback);
  if (!status || status->GetSystemError() != quarn::kSystemErrorLibraryRefused) return text;
  if (const char* why = status->GetMessage(); why && *why) return text;
  std::string rates;
  for (uint32_t rate : mp4::kSamplingFrequencies)
    if (rate >= 8000) rates += (rates.empty() ? "" : ", ") + std::to_string(rate);
  return text + " (" + std::to_string(format.sampleRate) + " Hz, " + std::to_string(format.channels) +
         (format.channels == 1 ? " channel" : " channels") + "): it takes " + rates +
         " Hz (--rate HZ resamples the source), 1 to 6 or 8 channels, and a " +
         "bit rate that suits the rate and channels (--list-presets, or --bitrate KBPS)";
}

// Feeds the input to the open encoder, converted to the format it asks for.
bool Feed(EncodeJob& job, PcmInput& in, Progress& progress, uint64_t* framesDone) {
  quarn::PcmFormat want{};
  job.encoder.sink->GetFormat(&want);
  PcmConverter converter(in.SampleRate(), in.Channels(), want.sampleRate, want.channels);
  std::string error;
  if (!converter.Ok(&error)) {
    Fail(progress, job.plan.input, error);
    return false;
  }
  constexpr size_t kBlock = 8192;
  std::vector<float> block(kBlock * in.Channels());
  std::vector<int16_t> pcm;
  auto write = [&]() {
    if (pcm.empty()) return true;
    Ref<quarn::IStatus> status;
    if (!job.encoder.sink->Write(pcm.data(), static_cast<uint32_t>(pcm.size() * 2), 0, status.out())) {
      Fail(progress, job.plan.output, ExportFailure(status, "write failed", want));
      return false;
    }
    pcm.clear();
    return true;
  };
  uint64_t reported = 0;
  for (;;) {
    if (gInterrupted) {
      Fail(progress, job.plan.output, "interrupted; not written");
      return false;
    }
    const size_t got = in.ReadFloat(block.data(), kBlock);
    if (got == 0) break;
    converter.Convert(block.data(), got, pcm);
    if (!write()) return false;
    *framesDone += got;
    const uint64_t ms = *framesDone * 1000 / in.SampleRate();
    progress.Add(ms - reported);
    reported = ms;
  }
  converter.Finish(pcm);
  return write();
}

}  // namespace

void CatchInterrupts() {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
}

bool EncodeJob::Prepare(Session& s, uint32_t rate, const std::map<std::string, std::string>& tags,
                        bool lossyTags) {
  std::string error;
  auto in = PcmInput::Open(plan.input, &error);
  if (!in) {
    std::fprintf(stderr, "quarn-host: %s: %s\n", plan.input.c_str(), error.c_str());
    return false;
  }
  sourceFrames = in->Frames();
  sourceRate = in->SampleRate();
  lengthKnown = in->LengthKnown();
  const uint32_t declared = rate ? rate : in->SampleRate();
  const quarn::PcmFormat source{declared, 16, in->Channels()};
  if (!encoder.Create(s, source, &error)) {
    std::fprintf(stderr, "quarn-host: %s: %s\n", plan.input.c_str(), error.c_str());
    return false;
  }
  // The plug-in judges the output's name now, before any dialog is shown.
  Ref<quarn::IStatus> status;
  if (!encoder.file->SetFileName(plan.output.c_str(), status.out())) {
    std::fprintf(stderr, "quarn-host: %s: %s\n", plan.output.c_str(),
                 DescribeStatus(status, "refused").c_str());
    return false;
  }
  bool tagsFit = true;
  for (const TagOption& t : kTagOptions) {
    const auto given = tags.find(t.option);
    const std::string text = given != tags.end() ? given->second : in->Tag(t.fileTag);
    if (const std::string lost = LostInInterfaceText(text); !lost.empty()) {
      std::fprintf(
          stderr, "quarn-host: %s: warning: the %s tag \"%s\" has characters that %s cannot hold: %s%s\n",
          plan.input.c_str(), t.option + 2, text.c_str(), InterfaceCodePageName().c_str(), lost.c_str(),
          lossyTags ? " (stored as '?')" : "; nothing encoded (--lossy-tags stores them as '?')");
      tagsFit = tagsFit && lossyTags;
    }
    if (!text.empty()) (encoder.tags.get()->*t.setter)(ToInterfaceText(text).c_str());
  }
  if (!tagsFit) return false;
  const uint64_t frames = rate ? sourceFrames * rate / std::max<uint32_t>(sourceRate, 1) : sourceFrames;
  encoder.length->SetSourceLength(static_cast<uint32_t>(std::min<uint64_t>(frames, UINT32_MAX)));
  if (plan.input == "-") input = std::move(in);
  return true;
}

bool EncodeJob::Run(Progress& progress, bool replace) {
  std::string error;
  std::unique_ptr<PcmInput> in = input ? std::move(input) : PcmInput::Open(plan.input, &error);
  if (!in) {
    Fail(progress, plan.input, error);
    return false;
  }
  StagedOutput staged;
  if (!staged.Begin(plan.output, plan.inPlace, &error)) {
    Fail(progress, plan.output, error);
    return false;
  }
  Ref<quarn::IStatus> status;
  if (!encoder.file->SetFileName(staged.Path().c_str(), status.out())) {
    Fail(progress, plan.output, DescribeStatus(status, "refused"));
    return false;
  }
  if (!encoder.session->Open(status.out())) {
    Fail(progress, plan.output, DescribeStatus(status, "open failed"));
    return false;
  }
  quarn::PcmFormat exported{};  // what the encoder takes while open: the output's rate and channels
  encoder.sink->GetFormat(&exported);
  uint64_t done = 0;
  bool ok = Feed(*this, *in, progress, &done);
  // An export that stopped (interrupted, or a write failed) is given up, not finished: the
  // encoder goes without Close, which leaves no trace of it.
  if (!ok) {
    encoder = EncoderHandle{};
    return false;
  }
  // Close finishes the file; its failure (a full disk at the last write) is the export's.
  if (!encoder.session->Close(status.out())) {
    Fail(progress, plan.output, ExportFailure(status, "finishing the file failed", exported));
    return false;
  }
  // Interrupted while finishing: a new output does not take its name.
  if (gInterrupted && !plan.inPlace) {
    Fail(progress, plan.output, "interrupted; not written");
    return false;
  }
  // An export that never received a sample writes no file; say so rather than report success.
  if (ok && done == 0) {
    Fail(progress, plan.input, "no audio to encode; " + plan.output + " was not written");
    return false;
  }
  if (ok && !staged.Commit(replace, &error)) {
    Fail(progress, plan.output, error);
    ok = false;
  }
  if (ok && !quiet) {
    std::string line = plan.input + " -> " + plan.output;
    if (settings) {
      // The profile as written: the export keeps LC below 24000 Hz whatever the record says.
      const std::optional<AacFacts> facts = ReadAacFacts(plan.output);
      line += ": " + DescribeSettings(*settings, exported,
                                      facts ? facts->he : settings->aacProfile == quarn::kProfileHe);
      if (settings->exportAac == 1) line += ", ADTS file beside it";
      if (verbose) line += "\n  record: " + DescribeRecord(*settings);
    }
    progress.Message(stdout, line);
  }
  return ok;
}

}  // namespace host
