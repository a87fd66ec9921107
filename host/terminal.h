// The terminal standard error is shown on, for the progress bar.
#pragma once

namespace host {

/// Whether standard error is a terminal.
bool ErrorIsTerminal();
/// Its width in columns: the terminal's own, else COLUMNS, else 80.
int TerminalColumns();

}  // namespace host
