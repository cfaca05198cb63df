// The renderer's benchmark: the limit, then the demo, fill and mesh scenes at each thread count, no window.
#include <cstdio>

#include "bench/bench_timing.h"

int main(int argc, char** argv) {
    std::vector<uint32_t> threads;
    std::string error;
    if (!ZuBenchTakeThreads(&argc, argv, &threads, &error)) {
        std::fprintf(stderr, "zindrel_bench: %s\n", error.c_str());
        return 2;
    }
    ZuBenchRegisterZindrel("", threads, nullptr);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
