/*
 * Walks a command's arguments: Done, then Take, then Value, Number or Count for an option that
 * wants one. Take splits "--name=value" and parks the value; Value collects it, while the next
 * Take or Done turns one left over into an error. Errors are only recorded, so the caller has to
 * check Failed and end with Report.
 */
#include "host/cli/command_line.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "host/cli/commands.h"

namespace host {

void ArgReader::RefuseJoinedValue() {
  if (joined_) Fail(taken_ + " takes no value (" + taken_ + "=" + *joined_ + ")");
  joined_.reset();
}

bool ArgReader::Done() {
  if (next_ < args_.size()) return false;
  // No later Take can refuse a value joined to the last option, so it is caught here.
  RefuseJoinedValue();
  return true;
}

const std::string& ArgReader::Take() {
  RefuseJoinedValue();
  const std::string& arg = args_[next_++];
  const size_t equals = arg.find('=');
  // Only the first '=' splits: "--title=a=b" leaves "a=b" as the value.
  if (arg.rfind("--", 0) != 0 || equals == std::string::npos) return arg;
  taken_ = arg.substr(0, equals);
  joined_ = arg.substr(equals + 1);
  return taken_;
}

std::optional<std::string> ArgReader::Value(const std::string& option) {
  if (joined_) {
    std::optional<std::string> value = std::move(joined_);
    joined_.reset();
    return value;
  }
  if (next_ >= args_.size()) {
    Fail(option + " needs a value");
    return std::nullopt;
  }
  return Take();
}

std::optional<int64_t> ArgReader::Number(const std::string& option, int64_t min, int64_t max) {
  const auto text = Value(option);
  if (!text) return std::nullopt;
  const auto n = ParseNumber(*text, min, max);
  if (!n) Fail(option + " takes a whole number from " + std::to_string(min) + " to " + std::to_string(max));
  return n;
}

std::optional<uint64_t> ArgReader::Count(const std::string& option) {
  const auto text = Value(option);
  if (!text) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text->c_str(), &end, 10);
  // strtoull would take "-1" and wrap it to 2^64 - 1, hence the test for a leading digit.
  if (text->empty() || !std::isdigit(static_cast<unsigned char>((*text)[0])) || *end || errno == ERANGE) {
    Fail(option + " takes a count of sample frames");
    return std::nullopt;
  }
  return static_cast<uint64_t>(v);
}

int ArgReader::Report() const { return UsageError(command_, error_); }

std::optional<int64_t> ParseNumber(const std::string& text, int64_t min, int64_t max) {
  // Refuses the leading spaces and '+' that strtoll accepts. A lone "-" gets past this but
  // converts nothing, so *end is still '-' and it fails below.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-'))
    return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end || errno == ERANGE || v < min || v > max) return std::nullopt;
  return static_cast<int64_t>(v);
}

}  // namespace host
