// Reading a command's arguments: options with values, numbers, and the one usage-error form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

/// Walks the arguments of one command. An option that takes a value and has none is a usage
/// error with a message of its own ("-o needs a value"), not an unknown option. A value may
/// also be joined to a long option ("--bitrate=128"); joined to a switch it is an error.
class ArgReader {
 public:
  ArgReader(std::string command, const std::vector<std::string>& args)
      : command_(std::move(command)), args_(args) {}

  bool Done();
  /// The next argument, consumed ("--name" of "--name=value", the value kept for Value).
  const std::string& Take();
  /// The value of option `option` just taken; empty with an error recorded when it is missing.
  std::optional<std::string> Value(const std::string& option);
  /// The value as a whole number in [min, max]; an error recorded otherwise.
  std::optional<int64_t> Number(const std::string& option, int64_t min, int64_t max);

  /// The value as a count of 0 to 2^64 - 1; an error recorded otherwise.
  std::optional<uint64_t> Count(const std::string& option);

  /// Records a usage error (the first one counts).
  void Fail(const std::string& message) {
    if (error_.empty()) error_ = message;
  }
  bool Failed() const { return !error_.empty(); }
  /// Prints the recorded error with the command's usage; returns 2.
  int Report() const;

 private:
  // A joined value that the option just taken did not ask for.
  void RefuseJoinedValue();

  std::string command_;
  const std::vector<std::string>& args_;
  size_t next_ = 0;
  std::string taken_;                  // the option name of a joined "--name=value"
  std::optional<std::string> joined_;  // its value, until Value takes it
  std::string error_;
};

/// A whole number in [min, max], or nothing.
std::optional<int64_t> ParseNumber(const std::string& text, int64_t min, int64_t max);

/// Whether `arg` looks like an option ("-x", "--name"); "-" alone is a name.
inline bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

}  // namespace host
