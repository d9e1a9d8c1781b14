// What the tool asks of the terminal: whether standard error is one, and its
// width. The POSIX form is in TerminalPosix.cpp.
#pragma once

namespace tool {

bool standardErrorIsTerminal();

// The width of the terminal standard error writes to, in columns; 80 when
// it cannot be told.
int terminalColumns();

}  // namespace tool
