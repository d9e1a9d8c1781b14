// Windows: the console stands for the terminal (Terminal.h).
#include "Terminal.h"

#include "WindowsConsole.h"

namespace tool {

bool standardErrorIsTerminal() { return standardErrorIsConsole(); }

int terminalColumns() { return consoleColumns(); }

}  // namespace tool
