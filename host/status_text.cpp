/*
 * Turns a status object into one line of text and consumes it: both codes are read, the text is
 * formatted into a local buffer, and the object is released last. A system error takes precedence,
 * and the plug-in's own code is shown only when there is none.
 */
#include "host/status_text.h"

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
};

}  // namespace

std::string DescribeStatus(quarn::IStatus* status, const std::string& fallback) {
  if (!status) return fallback;
  char text[160];
  const uint32_t system = status->GetSystemError();
  const uint32_t code = status->GetErrorCode();
  if (system == quarn::kSystemErrorLibraryRefused) {
    std::snprintf(text, sizeof text, "system error -1: the encoder library refused these settings");
  } else if (system != 0) {
    std::snprintf(text, sizeof text, "system error %u: %s", system, platform::ErrorMeaning(system));
  } else {
    const char* meaning = "unknown error";
    for (const auto& e : kPluginErrors)
      if (e.code == code) meaning = e.text;
    std::snprintf(text, sizeof text, "error 0x%08X: %s", code, meaning);
  }
  // Every non-null status reaches this line, so the caller must neither use nor release the
  // pointer afterwards.
  status->Release();
  return text;
}

}  // namespace host
