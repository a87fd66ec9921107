/*
 * Asks the tty behind standard error for its state and width; a zero column count or a
 * non-positive COLUMNS falls through to the next source.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "host/cli/terminal.h"

namespace host {

bool ErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void UseBinaryStream(std::FILE*) {}

int TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS")) {
    const int n = std::atoi(columns);
    if (n > 0) return n;
  }
  return 80;
}

}  // namespace host
