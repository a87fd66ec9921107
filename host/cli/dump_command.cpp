/*
 * Prints the box tree of one MP4 file. The tree is built in memory first, so a file that fails to
 * parse or starts with another kind of box puts nothing on standard output.
 */
#include <cstdio>
#include <iostream>
#include <sstream>

#include "host/cli/commands.h"
#include "mp4/mp4.h"

namespace host {
namespace {

// Boxes an MP4 file starts with; a file that starts otherwise is something else.
constexpr const char* kLeadingBoxes[] = {"ftyp", "styp", "moov", "moof", "mdat",
                                         "free", "skip", "wide", "pdin"};

// Looks at the dump's text, not the file: its first four characters must be a listed box type, so
// an empty dump is refused too.
bool StartsLikeMp4(const std::string& dump) {
  for (const char* type : kLeadingBoxes)
    if (dump.compare(0, 4, type) == 0) return true;
  return false;
}

}  // namespace

int RunDump(HostContext&, const Args& args) {
  if (args.size() != 1) return UsageError("dump", "give one file");
  std::ostringstream tree;
  auto result = mp4::DumpBoxes(args[0], tree);
  if (!result.ok()) {
    std::fprintf(stderr, "quarn-host: %s: %s\n", args[0].c_str(), result.error().what.c_str());
    return 1;
  }
  if (!StartsLikeMp4(tree.str())) {
    std::fprintf(stderr, "quarn-host: %s: not an MP4 file (it does not start with an MP4 box)\n",
                 args[0].c_str());
    return 1;
  }
  std::cout << tree.str();
  std::cout.flush();
  return 0;
}

}  // namespace host
