// The command line as the host reads it. Paths and names cross the system in the process code
// page; where the system hands the program its arguments in another form (Windows: UTF-16),
// an argument that code page cannot hold is kept in UTF-8 with the characters it would lose.
#pragma once

#include <string>
#include <vector>

namespace host {

struct Argument {
  std::string text;  // in the code page; in UTF-8 when `lost` is not empty
  std::string lost;  // the characters the code page cannot hold, each once
};

/// The arguments after the program's name.
std::vector<Argument> CommandArguments(int argc, char** argv);

}  // namespace host
