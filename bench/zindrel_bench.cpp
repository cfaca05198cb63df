// The renderer's benchmark: the limit, then the demo, fill and mesh scenes at each thread count and the
// chosen frame size, no window.
#include <cstdio>

#include "bench/bench_timing.h"

int main(int argc, char** argv) {
    std::vector<uint32_t> threads;
    ZuBenchSize size;
    std::string error;
    if (!ZuBenchTakeOptions(&argc, argv, &threads, &size, &error)) {
        std::fprintf(stderr, "zindrel_bench: %s\n", error.c_str());
        return 2;
    }
    ZuBenchRegisterZindrel("", threads, size, nullptr);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
