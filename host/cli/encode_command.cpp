#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/cli/batch.h"
#include "host/cli/commands.h"
#include "host/cli/encode_job.h"
#include "host/cli/encoder_choices.h"
#include "host/cli/file_names.h"
#include "host/cli/settings_summary.h"
#include "host/cli/tag_options.h"
#include "host/cli/terminal.h"

namespace host {
namespace {

struct EncodeOptions {
  std::vector<std::string> inputs;
  std::string output, outDir;
  std::map<std::string, std::string> tags;
  std::vector<Choice> choices;
  OutputPolicy policy;
  unsigned jobs = 0;
  uint32_t rate = 0;
  bool interactive = false;
  bool listPresets = false;
  bool lossyTags = false;
  bool quiet = false;
  bool verbose = false;
  bool forceName = false;
};

// The names an MPEG-4 file goes by; a name without an extension says nothing either way.
bool IsMp4Name(const std::string& name) {
  const std::string ext = LowerExtension(name);
  return ext.empty() || ext == "mp4" || ext == "m4a" || ext == "m4b" || ext == "m4v";
}

bool ReadTag(const std::string& arg, ArgReader& reader, EncodeOptions& o) {
  for (const TagOption& t : kTagOptions) {
    if (arg != t.option) continue;
    if (auto value = reader.Value(arg)) o.tags[arg] = *value;
    return true;
  }
  return false;
}

// Reads the arguments; 0, or the exit status of a usage error (printed).
int ParseEncode(const Args& args, EncodeOptions& o) {
  ArgReader reader("encode", args);
  while (!reader.Done() && !reader.Failed()) {
    const std::string a = reader.Take();
    if (a == "-o") {
      o.output = reader.Value(a).value_or("");
    } else if (a == "-d") {
      o.outDir = reader.Value(a).value_or("");
    } else if (a == "-y") {
      o.policy.replace = true;
    } else if (a == "-n") {
      o.policy.skipExisting = true;
    } else if (a == "--add-track") {
      o.policy.addTrack = true;
    } else if (a == "--jobs") {
      o.jobs = static_cast<unsigned>(reader.Number(a, 1, 1024).value_or(1));
    } else if (a == "--rate") {
      o.rate = static_cast<uint32_t>(reader.Number(a, 8000, 96000).value_or(0));
    } else if (a == "--settings") {
      o.interactive = true;
    } else if (a == "--list-presets") {
      o.listPresets = true;
    } else if (a == "--lossy-tags") {
      o.lossyTags = true;
    } else if (a == "--force-name") {
      o.forceName = true;
    } else if (a == "-q" || a == "--quiet") {
      o.quiet = true;
    } else if (a == "-v" || a == "--verbose") {
      o.verbose = true;
    } else if (ReadTag(a, reader, o) || ReadChoice(a, reader, o.choices)) {
    } else if (IsOption(a)) {
      reader.Fail("unknown option '" + a + "'");
    } else {
      o.inputs.push_back(a);
    }
  }
  if (reader.Failed()) return reader.Report();
  if (o.listPresets) return 0;
  if (o.inputs.empty()) return UsageError("encode", "no input given");
  if (o.output.empty() == o.outDir.empty())
    return UsageError("encode", "give either -o OUT.mp4 or -d OUTDIR");
  if (!o.output.empty() && o.inputs.size() > 1)
    return UsageError("encode", "-o takes one input; use -d for several");
  if (std::count(o.inputs.begin(), o.inputs.end(), "-") > 1)
    return UsageError("encode", "'-' (standard input) can be given only once");
  if (o.output == "-" || o.outDir == "-")
    return UsageError("encode", "the MP4 output must be a file (it is rewritten at the end); '-' is none");
  if (o.policy.replace && o.policy.skipExisting)
    return UsageError("encode", "-y and -n contradict each other");
  if (o.quiet && o.verbose) return UsageError("encode", "--quiet and -v contradict each other");
  if (o.interactive && !o.choices.empty())
    return UsageError("encode", "--settings shows the dialog; it takes no encoder options");
  o.policy.addToVideo = AsksForMuxVideo(o.choices);
  if (o.policy.addTrack && !o.policy.addToVideo)
    return UsageError("encode", "--add-track goes with --mux-video");
  if (!o.jobs) o.jobs = DefaultJobs();
  return 0;
}

// The batch's end: a summary line when any input of several failed.
int Summarise(const std::vector<std::string>& failed, size_t inputs) {
  if (failed.empty()) return 0;
  if (inputs > 1) {
    std::string names;
    for (const std::string& f : failed) names += " " + f;
    std::fprintf(stderr, "quarn-host: %zu of %zu inputs failed:%s\n", failed.size(), inputs, names.c_str());
  }
  return 1;
}

// The settings dialog over every encoder, driven by the choices or shown: 0, or the exit
// status after printing why nothing is encoded. A warning the dialog shows means it changed
// or refused a choice, which the command line cannot answer: a usage error.
int Configure(Session& s, std::vector<std::unique_ptr<EncodeJob>>& jobs, const EncodeOptions& o) {
  std::vector<quarn::IUnknown*> list;
  for (auto& job : jobs) list.push_back(job->encoder.file.get());
  const DialogOutcome outcome = ConfigureWithDialog(s, list, o.choices, o.interactive);
  if (!outcome.failure.empty()) {
    std::fprintf(stderr, "quarn-host: %s; nothing encoded\n", outcome.failure.c_str());
    return 1;
  }
  if (!outcome.notes.empty()) {
    for (const std::string& note : outcome.notes)
      std::fprintf(stderr, "quarn-host: the settings dialog refused the choices: %s\n", note.c_str());
    return UsageError("encode", "choices the settings dialog does not take as given; nothing encoded");
  }
  if (!outcome.confirmed) {
    std::fputs("quarn-host: the settings dialog was cancelled; nothing encoded\n", stderr);
    return 1;
  }
  return 0;
}

}  // namespace

int RunEncode(HostContext& context, const Args& args) {
  EncodeOptions o;
  if (const int status = ParseEncode(args, o)) return status;
  if (o.listPresets) {
    if (!context.OpenSession()) return 1;
    PrintPresets();
    return 0;
  }
  if (o.interactive && !CheckDisplay("the settings dialog")) return 1;

  std::vector<PlannedOutput> plan;
  if (const int status = PlanOutputs(o.inputs, o.output, o.outDir, o.policy, &plan)) return status;
  // The MP4 file is rewritten at its end, which a pipe cannot take (and waiting for its reader
  // would hold the run); a device is written into and says what it does with that.
  for (const PlannedOutput& p : plan) {
    std::error_code ec;
    const auto type = std::filesystem::status(p.output, ec).type();
    if (!p.skip && (type == std::filesystem::file_type::fifo || type == std::filesystem::file_type::socket)) {
      std::fprintf(stderr, "quarn-host: %s: is a pipe; an MP4 file needs a file; nothing encoded\n",
                   p.output.c_str());
      return 1;
    }
  }
  if (!o.output.empty() && !o.forceName && !IsMp4Name(o.output))
    return UsageError("encode",
                      o.output +
                          ": an MP4 file is written, but the name says otherwise (use .mp4 or .m4a, or "
                          "--force-name)");
  Session* s = context.OpenSession();
  if (!s) return 1;
  if (!o.outDir.empty() && !MakeFolders(o.outDir)) return 1;

  // Every input gets its encoder first: the dialog configures them together.
  std::vector<std::unique_ptr<EncodeJob>> jobs;
  std::vector<std::string> failed;
  for (const PlannedOutput& p : plan) {
    if (p.skip) continue;
    auto job = std::make_unique<EncodeJob>();
    job->plan = p;
    if (!job->Prepare(*s, o.rate, o.tags, o.lossyTags)) {
      failed.push_back(p.input);  // reported; the others go on
      continue;
    }
    jobs.push_back(std::move(job));
  }

  // Fit to size divides the size by the length, which a stream does not tell before its end.
  if (AsksForFitToSize(o.choices))
    for (const auto& job : jobs)
      if (!job->lengthKnown)
        return UsageError("encode",
                          job->plan.input == "-"
                              ? "--size needs the length of the input, and standard input does not tell it"
                              : "--size needs the length of " + job->plan.input + ", which it does not tell");
  if (!jobs.empty() && (!o.choices.empty() || o.interactive || jobs.size() > 1))
    if (const int status = Configure(*s, jobs, o)) return status;
  // What each export is made with, read before it starts: the start writes codecQualityAux.
  for (auto& job : jobs) {
    job->settings = SettingsRecordOf(job->encoder);
    job->quiet = o.quiet;
    job->verbose = o.verbose;
  }

  uint64_t totalMs = 0;
  for (auto& job : jobs) totalMs += job->Milliseconds();
  const std::string label = jobs.size() == 1 ? "encode " + BaseName(jobs[0]->plan.input)
                                             : "encode " + std::to_string(jobs.size()) + " files";
  CatchInterrupts();
  std::vector<bool> ok;
  {
    Progress progress(label, totalMs, 1000, !o.quiet && ErrorIsTerminal());
    ok = RunParallel(jobs.size(), o.jobs, [&](size_t i) { return jobs[i]->Run(progress, o.policy.replace); });
  }
  if (gInterrupted) return 130;
  for (size_t i = 0; i < jobs.size(); ++i)
    if (!ok[i]) failed.push_back(jobs[i]->plan.input);
  return Summarise(failed, plan.size());
}

}  // namespace host
