/*
 * Turns jansson's null results into std::bad_alloc and its allocated text into a std::string, so
 * that callers need no null checks.
 */
#include "JsonHandle.h"

#include <new>

namespace tool {

std::string dumpJson(const json_t* value, std::size_t flags) {
    // JSON_ENCODE_ANY also admits a value that is neither object nor array; ten digits print 0.1
    // as such, not as 0.10000000000000001.
    char* text = json_dumps(value, flags | JSON_PRESERVE_ORDER | JSON_ENCODE_ANY | JSON_REAL_PRECISION(10));
    if (text == nullptr) {
        throw std::bad_alloc();
    }
    // Owned before the copy, so that the text is freed even if making the string throws.
    const std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    return std::string(text);
}

JsonPtr ownJson(json_t* value) {
    if (value == nullptr) {
        throw std::bad_alloc();
    }
    return JsonPtr(value);
}

}  // namespace tool
