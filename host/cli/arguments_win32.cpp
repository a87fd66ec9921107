#include <windows.h>
#include <shellapi.h>

#include "host/cli/arguments.h"
#include "platform/codepage.h"

namespace host {

// The system's 8-bit arguments have '?' or a look-alike for what the code page lacks; the
// wide ones say what was given.
std::vector<Argument> CommandArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<Argument> args;
  if (!wide || count != argc) {
    for (int i = 1; i < argc; ++i) args.push_back({argv[i], ""});
    if (wide) ::LocalFree(wide);
    return args;
  }
  const uint32_t codePage = platform::GetAnsiCodePage();
  for (int i = 1; i < count; ++i) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(size > 0 ? static_cast<size_t>(size - 1) : 0, '\0');
    if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, utf8.data(), size, nullptr, nullptr);
    std::string lost = platform::CharactersNotIn(utf8, codePage);
    args.push_back({lost.empty() ? platform::Utf8ToAnsi(utf8, codePage) : utf8, lost});
  }
  ::LocalFree(wide);
  return args;
}

}  // namespace host
