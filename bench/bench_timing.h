// Benchmark timing: frames timed one by one inside a Google Benchmark loop, their median, and the
// median of the limit as measured earlier in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/bench_scenes.h"

// Runs frame() once per benchmark iteration and returns the median seconds of one call.
template <class Frame>
double ZuBenchTimeFrames(benchmark::State& state, Frame frame) {
    std::vector<double> seconds;
    seconds.reserve(size_t(state.max_iterations));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        benchmark::ClobberMemory();
        const auto end = std::chrono::steady_clock::now();
        seconds.push_back(std::chrono::duration<double>(end - start).count());
    }
    if (seconds.empty()) return 0.0;
    auto middle = seconds.begin() + seconds.size() / 2;
    std::nth_element(seconds.begin(), middle, seconds.end());
    return *middle;
}

// The limit's median seconds at a size: the value its benchmark recorded last in this run at that size, or,
// when that benchmark was filtered out, a measurement of 301 copies and fills made on the spot.
double ZuBenchLimitSeconds(ZuBenchSize size);
void ZuBenchRecordLimit(double seconds, ZuBenchSize size);

// Frames a run times at a size: `frames` at 640 × 480 and below, else that many over the frame's growth in
// pixels, and at least `least`.
int64_t ZuBenchFrames(int64_t frames, int64_t least, ZuBenchSize size);

// What benchmark names end with at a size: nothing at 640 × 480, else "/WxH".
std::string ZuBenchSizeSuffix(ZuBenchSize size);

// Sets a scene's counters from its median frame: frame_ms, its figure (fps, Mpix_per_s from the textured
// pixels of a fill frame, or Mtri_per_s) and limit_ratio (against the limit at the same size).
void ZuBenchReportScene(benchmark::State& state, ZuBenchScene scene, ZuBenchSize size, double seconds,
                        double pixels);

// Registers the limit (one thread) and, for each thread count, Zindrel's three scenes at the size as
// <prefix>limit and <prefix>demo/threads:N, <prefix>fill/threads:N, <prefix>mesh/threads:N, each name
// followed by ZuBenchSizeSuffix. Each scene reports threads (the count in service), frame_ms (the median
// frame), its figure (fps, Mpix_per_s or Mtri_per_s, from the median) and limit_ratio (the median frame
// over the limit's median). When medians is given, the scenes' median seconds are stored there in scene
// order (the last thread count's).
void ZuBenchRegisterZindrel(const char* prefix, const std::vector<uint32_t>& threadCounts, ZuBenchSize size,
                            double* medians);

// Takes --threads N (or --threads=N; 0 is one per processor) and --size WxH (or --size=WxH) out of the
// arguments. counts becomes {N}, or without the option 1, 2, 4, 8 and one per processor; size becomes
// W × H, or 640 × 480 without the option. False with the reason in error for a bad or missing value.
bool ZuBenchTakeOptions(int* argc, char** argv, std::vector<uint32_t>* counts, ZuBenchSize* size,
                        std::string* error);
