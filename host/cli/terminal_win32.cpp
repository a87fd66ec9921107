/*
 * Answers the terminal questions through the console API; a redirected standard error has no
 * console mode, so both console calls fail there.
 */
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdlib>

#include "host/cli/terminal.h"

namespace host {

bool ErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void UseBinaryStream(std::FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }

int TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
    // The window's edges are inclusive: columns 0 to 119 make 120.
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    if (width > 0) return width;
  }
  if (const char* columns = std::getenv("COLUMNS")) {
    const int n = std::atoi(columns);
    if (n > 0) return n;
  }
  return 80;
}

}  // namespace host
