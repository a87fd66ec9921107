#include "host/cli/arguments.h"

namespace host {

// The arguments are bytes, handed to the system as they are: nothing is lost.
std::vector<Argument> CommandArguments(int argc, char** argv) {
  std::vector<Argument> args;
  for (int i = 1; i < argc; ++i) args.push_back({argv[i], ""});
  return args;
}

}  // namespace host
