// Windows: the command line and file names in UTF-16, the console.
#pragma once

#include <optional>
#include <string>

namespace tool {

// UTF-16 to UTF-8; nullopt for a lone surrogate, which UTF-8 cannot carry.
std::optional<std::string> utf8FromWide(const std::wstring& wide);

// The tool's UTF-8 (its command line came as UTF-16) as a Windows name.
std::wstring wideFromUtf8(const std::string& utf8);

// Output in UTF-8 on the console, and its escape sequences understood (the
// bar redraws its line with them).
void prepareConsole();

// Whether standard error is a console, and its width in columns (80 when
// it cannot be told).
bool standardErrorIsConsole();
int consoleColumns();

// The path of the module that holds `address`, UTF-8; "" when not known.
std::string modulePathOf(const void* address);

}  // namespace tool
