/*
 * Queries standard error's descriptor at each call, so a window resized while a command runs is
 * measured anew.
 */
#include "Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace tool {

bool standardErrorIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

int terminalColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

}  // namespace tool
