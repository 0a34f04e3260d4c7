#pragma once

#include <cstdio>
#include <cstdlib>

// A property of a fuzz target that must hold for every input: failing it ends the run, so
// that both the fuzzer and the replay in CI report the input.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);              \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)
