// The thread count a test run draws on: ZU_TEST_THREADS in the environment (0 or "cores": one per
// processor), 1 when unset. CMake runs the golden-frame tests once per count.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

inline uint32_t ZuTestThreads() {
    const char* text = std::getenv("ZU_TEST_THREADS");
    if (!text || !*text) return 1;
    if (std::strcmp(text, "cores") == 0) return 0;
    return uint32_t(std::strtoul(text, nullptr, 10));
}
