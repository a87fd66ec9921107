// The terminal standard error is shown on, for the progress bar.
#pragma once

#include <cstdio>

namespace host {

/// Whether standard error is a terminal.
bool ErrorIsTerminal();
/// Makes a standard stream carry bytes unchanged (Windows turns line ends in text mode).
void UseBinaryStream(std::FILE* stream);
/// Its width in columns: the terminal's own, else COLUMNS, else 80.
int TerminalColumns();

}  // namespace host
