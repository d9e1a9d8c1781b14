// Descriptors 0, 1 and 2 as the tool finds them at its start.
#pragma once

namespace tool {

// Opens /dev/null onto each of the descriptors 0, 1 and 2 that is closed,
// before anything else opens a file: otherwise the first files the tool,
// the library or the converter open would take their numbers, and progress
// lines or messages would be written into an output. Does nothing on
// Windows, where a process has no such descriptors to inherit closed.
void openClosedStandardDescriptors();

}  // namespace tool
