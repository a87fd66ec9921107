/*
 * Builds the host's failure messages from Windows error codes, errno values and the plug-in's
 * status object. The numeric paths converge on SystemErrorText, with errno values first translated
 * by the platform layer, so one failure reads alike wherever it arose. DescribeStatus prefers a
 * system error and turns to the plug-in's own code only when there is none.
 */
#include "host/session/status_text.h"

#include <cstdio>

#include "platform/last_error.h"

namespace host {
namespace {

struct CodeText {
  uint32_t code;
  const char* text;
};

constexpr CodeText kPluginErrors[] = {
    {quarn::kErrorBadArgument, "bad buffer or byte count"},
    {quarn::kErrorNotLocalFile, "the output path is not a local file"},
    {quarn::kErrorPathFixed, "a reader's path cannot be changed"},
    {quarn::kErrorEndOfStream, "end of the decoded stream"},
    {quarn::kErrorDamagedFile, "the file is damaged: its sample tables do not fit it"},
    {quarn::kErrorProtectedFile, "the audio track is protected (encrypted) and cannot be imported"},
    {quarn::kErrorNotAac, "the sound track holds no AAC audio"},
};

}  // namespace

std::string SystemErrorText(uint32_t code) {
  char text[160];
  // A longer text is cut at 159 characters and still terminated.
  std::snprintf(text, sizeof text, "system error %u: %s", code, platform::ErrorMeaning(code));
  return text;
}

std::string InUseText() {
  return "in use by another export (" + SystemErrorText(platform::kErrorSharingViolation) + ")";
}

std::string LastErrorText() { return SystemErrorText(platform::GetLastError()); }

std::string ErrnoText(int err) { return SystemErrorText(platform::ErrorFromErrno(err)); }

std::string ErrorCodeText(const std::error_code& error) {
  // The file-system library reports errno values on both systems, and on Windows also the
  // system's own codes (system category): its portable condition is an errno value for both.
  const std::error_condition condition = error.default_error_condition();
  return ErrnoText(condition.category() == std::generic_category() ? condition.value() : error.value());
}

std::string DescribeStatus(const Ref<quarn::IStatus>& status, const std::string& fallback) {
  if (!status) return fallback;
  const uint32_t system = status->GetSystemError();
  // What failed, where the plug-in names it: "the encoder library ... cannot be loaded".
  const char* message = status->GetMessage();
  // Tested before the general system branches because this value has its own wording; the fixed
  // sentence stands in when the plug-in's message is null or empty.
  if (system == quarn::kSystemErrorLibraryRefused)
    return std::string("system error -1: ") +
           (message && *message ? message : "the encoder library refused these settings");
  // The plug-in's message is dropped here, so that a held output reads the same as InUseText does
  // elsewhere.
  if (system == platform::kErrorSharingViolation) return InUseText();
  if (system != 0 && message && *message) return std::string(message) + ": " + SystemErrorText(system);
  if (system != 0) return SystemErrorText(system);
  const uint32_t code = status->GetErrorCode();
  const char* meaning = "unknown error";
  // An unlisted code keeps "unknown error", but its number is still shown as eight hexadecimal
  // digits.
  for (const auto& e : kPluginErrors)
    if (e.code == code) meaning = e.text;
  char text[160];
  std::snprintf(text, sizeof text, "error 0x%08X: %s", code, meaning);
  return text;
}

}  // namespace host
