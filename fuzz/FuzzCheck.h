#pragma once
// A check that holds in every build type: prints what failed and aborts, so
// libFuzzer records the input as a crash.
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                          \
    do {                                                                               \
        if (!(condition)) {                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__,      \
                         #condition);                                                  \
            std::abort();                                                              \
        }                                                                              \
    } while (0)

#define FUZZ_FAIL(what)                                                                \
    do {                                                                               \
        std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, what);                 \
        std::abort();                                                                  \
    } while (0)
