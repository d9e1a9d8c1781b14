#pragma once

namespace tessel_duvu {

// tessel_uniteStreams: unites two inputs into one output on the calling
// thread, polling the converter every 500 ms until it has finished or failed.
// Uses a converter factory of its own and no library-wide state, so it may
// run beside any other call.
int uniteStreams(const char16_t* firstInputPath, const char16_t* secondInputPath,
                 const char16_t* outputPath);

}  // namespace tessel_duvu
