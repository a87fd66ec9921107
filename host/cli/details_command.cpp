/*
 * Shows the file details dialog for one file with the host's own buttons added, then prints what
 * the last button command did, if there was one.
 */
#include <cstdio>

#include "host/cli/commands.h"
#include "host/cli/details_extension.h"
#include "host/session/reader_handle.h"

namespace host {

int RunDetails(HostContext& context, const Args& args) {
  if (args.size() != 1) return UsageError("details", "give one file");
  const std::string& path = args[0];
  if (!CheckDisplay("the file details dialog")) return 1;
  Session* s = context.OpenSession();
  if (!s) return 1;
  ReaderHandle r;
  std::string error;
  if (!r.Create(*s, path, &error)) {
    std::fprintf(stderr, "quarn-host: %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  DetailsExtension extension(path);
  r.details->SetDetailsExtension(&extension);
  const bool shown = r.details->ShowDetails(0);
  // Detached before any return below: extension is destroyed before r, whose dialog object would
  // otherwise keep a pointer to a dead local.
  r.details->SetDetailsExtension(nullptr);
  if (!shown) {
    std::fprintf(stderr, "quarn-host: %s: the file details dialog could not be shown\n", path.c_str());
    return 1;
  }
  if (!extension.LastAction().empty()) std::printf("%s\n", extension.LastAction().c_str());
  return 0;
}

}  // namespace host
