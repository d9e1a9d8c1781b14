// The run path written in a shared object or program (POSIX, ELF): the
// folders the loader searches for what it needs, to say where a library
// that could not be loaded looked for the one it lacks.
#pragma once

#include <string>
#include <vector>

namespace tool {

// The folders of the DT_RUNPATH (else DT_RPATH) of the ELF file `path`, of
// this process's word size, in order, $ORIGIN made the file's folder (its
// links resolved); none when it has no run path or cannot be read.
std::vector<std::string> runPathFolders(const std::string& path);

}  // namespace tool
