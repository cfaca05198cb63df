// The thread count a test run draws on: ZU_TEST_THREADS in the environment (0 or "cores": one per
// processor), 1 when unset; and whether its devices defer their fills (ZU_TEST_DEFERRED=1). CMake runs the
// golden-frame tests once per count, and on several counts with the fills deferred.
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

inline bool ZuTestDeferred() {
    const char* text = std::getenv("ZU_TEST_DEFERRED");
    return text && std::strcmp(text, "1") == 0;
}
