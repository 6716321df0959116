#pragma once
// Shared by the fuzz targets: a check that stops the run loudly (the fuzzer keeps the input), and
// the entry points every target defines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define KX_FUZZ_CHECK(cond)                                                                    \
    do {                                                                                       \
        if (!(cond)) {                                                                         \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);      \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
