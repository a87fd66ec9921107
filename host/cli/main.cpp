// quarn-host: the reference host. Loads aac.so as a host does and uses it to import and
// export, show file details and edit the encoder settings.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/cli/arguments.h"
#include "host/cli/commands.h"
#include "host/cli/encoder_choices.h"
#include "host/session/interface_text.h"
#include "host/session/language.h"
#include "host/cli/tag_options.h"
#include "host/cli/version.h"
#include "platform/codepage.h"

namespace {

void PrintUsage(std::FILE* out) {
  std::fputs("usage: quarn-host COMMAND [ARGS]    (quarn-host help COMMAND, or COMMAND --help)\n", out);
  for (const host::Command& c : host::Commands()) std::fprintf(out, "  %-11s %s\n", c.name, c.summary);
  std::fputs(
      "  --version   the versions of quarn-host, the plug-in and the encoder library\n"
      "  --list-presets  the encoder presets, quality levels and bit rates\n"
      "environment: QUARN_PLUGIN (plug-in path), QUARN_HOST_VENDOR and QUARN_HOST_PRODUCT\n"
      "(registry path of the defaults), LC_ALL/LC_MESSAGES/LANG (dialog language)\n",
      out);
}

int Help(const host::Args& topics) {
  if (topics.empty()) {
    PrintUsage(stdout);
    return 0;
  }
  const host::Command* c = host::FindCommand(topics[0]);
  if (!c) {
    std::fprintf(stderr, "quarn-host: no command '%s'\n", topics[0].c_str());
    PrintUsage(stderr);
    return 2;
  }
  host::PrintCommandHelp(*c, stdout);
  return 0;
}

// The arguments for a command: one the code page cannot hold is refused (paths and names
// would reach the system spoilt), except a tag's text, which encode checks and names.
bool ReadArguments(int argc, char** argv, host::Args* args) {
  const std::vector<host::Argument> read = host::CommandArguments(argc, argv);
  for (size_t i = 1; i < read.size(); ++i) {
    const std::string& text = read[i].text;
    bool tag = false;
    for (const host::TagOption& t : host::kTagOptions) {
      const std::string option = t.option;
      tag = tag || read[i - 1].text == option || text.rfind(option + "=", 0) == 0;
    }
    if (!read[i].lost.empty() && !tag) {
      std::fprintf(stderr, "quarn-host: %s: has characters that %s cannot hold: %s; nothing done\n",
                   text.c_str(), host::InterfaceCodePageName().c_str(), read[i].lost.c_str());
      return false;
    }
    args->push_back(text);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  const std::string command = argv[1];
  const host::HostLanguage language = host::LanguageFromLocale(host::EnvironmentLocale());
  // Where the system has a code page of its own (Windows: the active one, UTF-8 by the
  // program's manifest where honoured), texts cross in it; else the locale's is taken.
  if (!platform::SystemFixesAnsiCodePage())
    platform::SetAnsiCodePage(host::LocaleCodePage(host::EnvironmentCharsetLocale(), language));
  host::Args args;
  if (!ReadArguments(argc, argv, &args)) return 1;
  if (command == "-h" || command == "--help" || command == "help") return Help(args);

  const char* vendor = std::getenv("QUARN_HOST_VENDOR");
  const char* product = std::getenv("QUARN_HOST_PRODUCT");
  host::HostObject hostObject(vendor && *vendor ? vendor : "Quarn",
                              product && *product ? product : "Quarn Host", language.languageId);
  host::HostContext context(hostObject);
  if (command == "--version") return host::PrintVersions(context);
  if (command == "--list-presets") return host::RunEncode(context, {"--list-presets"});

  const host::Command* c = host::FindCommand(command);
  if (!c) {
    std::fprintf(stderr, "quarn-host: unknown command '%s'\n", command.c_str());
    PrintUsage(stderr);
    return 2;
  }
  if (host::AsksForHelp(args)) {
    host::PrintCommandHelp(*c, stdout);
    return 0;
  }
  return c->run(context, args);
}
