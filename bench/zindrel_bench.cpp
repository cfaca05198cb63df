// The renderer's benchmark: the limit, then the demo, fill and mesh scenes, single thread, no window.
#include "bench/bench_timing.h"

int main(int argc, char** argv) {
    ZuBenchRegisterZindrel("", nullptr);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
