// Command-line numbers of the benchmarks: a bad one ends the program with its usage.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace quarn::bench {

/// argv[index] as a number of minutes at least `least`, or `fallback` when it is not given.
inline double MinutesArg(int argc, char** argv, int index, double fallback, double least, const char* usage) {
  if (argc <= index) return fallback;
  char* end = nullptr;
  const double minutes = std::strtod(argv[index], &end);
  if (end == argv[index] || *end || !(minutes >= least) || minutes > 24 * 60) {
    std::fprintf(stderr, "usage: %s\n", usage);
    std::exit(2);
  }
  return minutes;
}

}  // namespace quarn::bench
