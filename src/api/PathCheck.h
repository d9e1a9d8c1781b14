#pragma once
// The check every host path passes before it reaches the converter.
#include <string_view>

#include "support/LogSite.h"
#include "support/Utf16ToUtf8.h"

namespace tessel_duvu {

// False, with the message of `refusal`, when the UTF-8 form of the
// NUL-terminated `path` would drop a unit and so name another file (a
// high surrogate that no low surrogate follows). Lone low surrogates pass:
// their bytes name no other file.
inline bool acceptPath(const char16_t* path, const logcat::Site& refusal) {
    if (dropsHighSurrogate(std::u16string_view(path))) {
        logMessage(refusal);
        return false;
    }
    return true;
}

}  // namespace tessel_duvu
