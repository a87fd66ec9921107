/*
 * Prints an MP4 file's box tree without loading the plug-in; output is flushed before an error so
 * the tree printed so far comes first.
 */
#include <cstdio>
#include <iostream>

#include "host/commands.h"
#include "mp4/mp4.h"

namespace host {

int RunDump(int argc, char** argv) {
  if (argc != 1) {
    std::fputs("usage: quarn-host dump FILE\n", stderr);
    return 2;
  }
  auto result = mp4::DumpBoxes(argv[0], std::cout);
  std::cout.flush();
  if (!result.ok()) {
    std::fprintf(stderr, "quarn-host: %s: %s\n", argv[0], result.error().what.c_str());
    return 1;
  }
  return 0;
}

}  // namespace host
