// quarn-host: the reference host. Loads aac.so as a host does and uses it to import and
// export, show file details and edit the encoder settings.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/commands.h"
#include "host/language.h"
#include "platform/codepage.h"

namespace {

// Goes to standard output when help is asked for, and to standard error with status 2 for a
// missing or unknown command.
constexpr const char* kUsage =
    "usage: quarn-host COMMAND [ARGS]\n"
    "  info FILE...                      what the plug-in's reader reports for MP4 files\n"
    "  decode FILE OUT [--from FRAME] [--frames N]\n"
    "                                    decode to OUT.wav, OUT.flac or OUT.aiff\n"
    "  encode IN... (-o OUT.mp4 | -d OUTDIR) [--title T] [--artist A] [--album B]\n"
    "         [--year Y] [--genre G] [--preset N] [--settings]\n"
    "                                    export PCM files (anything libsndfile reads) to MP4\n"
    "  details FILE                      the file details dialog\n"
    "  defaults [--show] [--preset N]    edit (or print) the stored encoder defaults\n"
    "  dump FILE                         the box tree of an MP4 file\n"
    "  components [PLUGIN]               the plug-in's components\n"
    "environment: QUARN_PLUGIN (plug-in path), QUARN_HOST_VENDOR and QUARN_HOST_PRODUCT\n"
    "(registry path of the defaults), LC_ALL/LC_MESSAGES/LANG (dialog language)\n";

}  // namespace

// Picks the command, then sets up what it needs: language and code page, host object, plug-in
// session. Commands get only their own arguments: for "decode a.mp4 b.wav" argc is 4, so rest is 2
// and args[0] is the input.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string command = argv[1];
  int rest = argc - 2;
  char** args = argv + 2;
  if (command == "-h" || command == "--help" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // These two run without a session made here, so they are dispatched before the language and
  // plug-in are set up.
  if (command == "components") return host::RunComponents(rest, args);
  if (command == "dump") return host::RunDump(rest, args);

  using Runner = int (*)(host::Session&, int, char**);
  struct Entry {
    const char* name;
    Runner run;
  };
  static const Entry kCommands[] = {
      {"info", host::RunInfo}, {"decode", host::RunDecode}, {"encode", host::RunEncode}, {"details", host::RunDetails}};
  // Stays null for defaults, which is not in the table because its function also takes the host
  // object.
  const Entry* entry = nullptr;
  for (const auto& e : kCommands)
    if (command == e.name) entry = &e;
  if (!entry && command != "defaults") {
    std::fprintf(stderr, "quarn-host: unknown command '%s'\n%s", command.c_str(), kUsage);
    return 2;
  }

  const host::HostLanguage language = host::LanguageFromLocale(host::EnvironmentLocale());
  // Set before the plug-in is opened, since texts crossing its interfaces use this code page.
  platform::SetAnsiCodePage(language.codePage);
  const char* vendor = std::getenv("QUARN_HOST_VENDOR");
  const char* product = std::getenv("QUARN_HOST_PRODUCT");
  // An environment variable that is set but empty counts as unset, here and for the plug-in path.
  // The host object is declared before the session, so it is destroyed after it and remains valid
  // while the session shuts down.
  host::HostObject hostObject(vendor && *vendor ? vendor : "Quarn", product && *product ? product : "Quarn Host",
                              language.languageId);
  const char* plugin = std::getenv("QUARN_PLUGIN");
  std::string error;
  auto session = host::Session::Open(plugin && *plugin ? plugin : host::DefaultPluginPath(), hostObject, &error);
  if (!session) {
    std::fprintf(stderr, "quarn-host: %s\n", error.c_str());
    return 1;
  }
  // The session ends as main returns, after the command has produced its exit status.
  return entry ? entry->run(*session, rest, args) : host::RunDefaults(*session, hostObject, rest, args);
}
