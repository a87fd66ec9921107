#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include "host/cli/clipboard.h"

namespace host {

// The text goes on the clipboard as ANSI text in the process code page, as the host shows it.
bool CopyToClipboard(const std::string& text) {
  if (!OpenClipboard(nullptr)) return false;
  bool done = false;
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
    if (void* bytes = GlobalLock(memory)) {
      std::memcpy(bytes, text.c_str(), text.size() + 1);
      GlobalUnlock(memory);
      done = EmptyClipboard() && SetClipboardData(CF_TEXT, memory);
    }
    if (!done) GlobalFree(memory);  // the clipboard owns it only once it took it
  }
  CloseClipboard();
  return done;
}

// Explorer on the folder; ShellExecute reports success with a value above 32.
bool OpenFolder(const std::string& folder) {
  return reinterpret_cast<INT_PTR>(
             ShellExecuteA(nullptr, "open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

}  // namespace host
