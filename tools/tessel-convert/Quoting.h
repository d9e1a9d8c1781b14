// Names and words from the user as the messages show them: quoted, with
// non-printing characters escaped, so that a file name cannot drive the
// terminal (ESC ] 0 ; sets its title) or hide part of a message.
#pragma once

#include <string>

namespace tool {

// `text` quoted as `ls` quotes a name, so that it can be pasted into a shell:
// 'in.bin'; "it's" for a name with a single quote; and with a non-printing
// character (a C0 or C1 control, DEL, a byte that is not UTF-8) in $'...'
// escapes: 'a'$'\033'']0;b'.
std::string quoted(const std::string& text);

// `text` with each non-printing character as a C escape (\n, \033, \302\233):
// the last guard for a whole message, whose quoted names hold none.
std::string escapeControls(const std::string& text);

}  // namespace tool
