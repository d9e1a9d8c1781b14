// The copy loop of the stand-in converter, the same on every platform over
// readSome and writeAll (FileCopy.h).
#include "FileCopy.h"
#include "StandinCodes.h"

namespace tessel_standin {

int copyRest(Descriptor in, Descriptor out, std::vector<char>& buffer) {
    for (;;) {
        const ssize_t count = readSome(in, buffer.data(), buffer.size());
        if (count < 0) {
            return kReadFailed;
        }
        if (count == 0) {
            return kOk;
        }
        if (!writeAll(out, buffer.data(), static_cast<std::size_t>(count))) {
            return kWriteFailed;
        }
    }
}

}  // namespace tessel_standin
