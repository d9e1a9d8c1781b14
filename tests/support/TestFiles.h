#pragma once
// File helpers shared by the tests that work on real files.
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>

#include "Platform.h"

namespace testfiles {

// Paths are UTF-8, opened as that name on every platform; bytes as they are.
inline std::string readAll(const std::string& path) {
    std::ifstream in(testplatform::pathOf(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(testplatform::pathOf(path), std::ios::binary) << bytes;
}

// Bytes that differ from chunk to chunk and from seed to seed, so a
// misplaced or missing chunk shows.
inline std::string pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    unsigned state = seed;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}

}  // namespace testfiles
