/*
 * Holds the table of commands that lookup, help and usage errors all read, and opens the plug-in
 * session that commands share. A row ties a command's name and texts to its Run function.
 * UsageError finds the row again by name, so the name a command passes in must match its row.
 * HostContext opens the session at the first request and hands out the same one until
 * CloseSession.
 */
#include "host/cli/commands.h"

#include <cstdio>
#include <cstdlib>

#include "host/cli/encoder_choices.h"
#include "host/cli/tag_options.h"
#include "ui/backend.h"

namespace host {

Session* HostContext::OpenSession() {
  // A failed open leaves session_ null, so the next call tries again and prints the error again.
  if (session_) return session_.get();
  const char* plugin = std::getenv("QUARN_PLUGIN");
  std::string error;
  // An empty QUARN_PLUGIN counts as unset.
  session_ = Session::Open(plugin && *plugin ? plugin : DefaultPluginPath(), hostObject_, &error);
  if (!session_) std::fprintf(stderr, "quarn-host: %s\n", error.c_str());
  return session_.get();
}

const std::vector<Command>& Commands() {
  // Built on first use and kept until the program ends, so pointers from FindCommand stay valid.
  // The rows hold bare char pointers, so the text behind EncodeDetails() must live as long.
  static const std::vector<Command> kCommands = {
      {"info", "[--json] FILE...", "what the plug-in's reader reports for MP4 files",
       "  --json         one JSON object per file, with every figure of the text\n", RunInfo},
      {"decode", "FILE (OUT.(wav|flac|aiff) | -) [--from FRAME] [--frames N] [-y | -n]",
       "decode an MP4 file's AAC track to PCM",
       "  -              write WAV to standard output\n"
       "  --from FRAME   start at this sample frame (before the end)\n"
       "  --frames N     decode at most N sample frames\n"
       "  -y             replace OUT when it exists (a pipe or device is written into)\n"
       "  -n             leave an existing OUT alone and do nothing\n"
       "  --force-name   write WAV under a name that ends otherwise\n"
       "  -q, --quiet    no progress\n",
       RunDecode},
      {"encode", "IN... (-o OUT.mp4 | -d OUTDIR) [OPTIONS]", "export PCM files to MP4 (AAC)", EncodeDetails(),
       RunEncode},
      {"details", "FILE", "the file details dialog (needs a display)", "", RunDetails},
      {"defaults", "[--show [--json]] [--preset N] [ENCODER OPTIONS]",
       "edit (or print) the stored encoder defaults",
       "  --show         print the stored defaults with their meanings\n"
       "  --json         with --show: as one JSON object\n"
       "  --preset N ... the encoder options of encode set the defaults through the settings\n"
       "                 dialog, without showing it; with none the dialog is shown\n",
       RunDefaults},
      {"dump", "FILE", "the box tree of an MP4 file", "", RunDump},
      {"components", "[--json] [PLUGIN]", "the plug-in's components", "  --json         as one JSON object\n",
       RunComponents},
  };
  return kCommands;
}

const Command* FindCommand(const std::string& name) {
  for (const Command& c : Commands())
    if (name == c.name) return &c;
  return nullptr;
}

void PrintCommandHelp(const Command& command, std::FILE* out) {
  std::fprintf(out, "usage: quarn-host %s %s\n  %s\n", command.name, command.synopsis, command.summary);
  // The details bring their own line ends, so none is added here.
  if (*command.details) std::fprintf(out, "%s", command.details);
}

int UsageError(const std::string& command, const std::string& message) {
  std::fprintf(stderr, "quarn-host: %s\n", message.c_str());
  // A name without a row gets the message alone, still with status 2.
  if (const Command* c = FindCommand(command))
    std::fprintf(stderr, "usage: quarn-host %s %s\n(quarn-host help %s tells more)\n", c->name, c->synopsis,
                 c->name);
  return 2;
}

// Matches the word wherever it stands, even as an option's value: "-o -h" asks for help.
bool AsksForHelp(const Args& args) {
  for (const std::string& a : args)
    if (a == "-h" || a == "--help") return true;
  return false;
}

bool CheckDisplay(const std::string& what) {
  if (ui::CurrentBackend() != ui::BackendKind::Headless) return true;
  std::fprintf(stderr, "quarn-host: no display available for %s\n", what.c_str());
  return false;
}

}  // namespace host
