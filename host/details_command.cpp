/*
 * Shows the plug-in's file details dialog for one file and prints the last action the extension
 * recorded, if there was one.
 */
#include <cstdio>

#include "host/commands.h"
#include "host/details_extension.h"
#include "host/reader_handle.h"

namespace host {

int RunDetails(Session& s, int argc, char** argv) {
  if (argc != 1) {
    std::fputs("usage: quarn-host details FILE\n", stderr);
    return 2;
  }
  ReaderHandle r;
  std::string error;
  if (!r.Create(s, argv[0], &error)) {
    std::fprintf(stderr, "quarn-host: %s: %s\n", argv[0], error.c_str());
    return 1;
  }
  DetailsExtension extension(argv[0]);
  r.details->SetDetailsExtension(&extension);
  const bool shown = r.details->ShowDetails(0);
  // The extension lives on this stack frame, so the reader must let go of its pointer before the
  // function returns, whether or not the dialog was shown.
  r.details->SetDetailsExtension(nullptr);
  if (!shown) {
    std::fprintf(stderr, "quarn-host: %s: the file details dialog could not be shown (no display?)\n", argv[0]);
    return 1;
  }
  if (!extension.LastAction().empty()) std::printf("%s\n", extension.LastAction().c_str());
  return 0;
}

}  // namespace host
