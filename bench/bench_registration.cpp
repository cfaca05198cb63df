// Benchmark registration for Zindrel: the limit and the three scenes at each thread count, with their
// figures as counters; the thread-count option.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "device/workers.h"

#include "bench/bench_scenes.h"
#include "bench/bench_timing.h"

namespace {

// Registers the benchmarks and turns their timings into counters. ZuBenchTakeThreads reads the
// thread counts from the command line, and ZuBenchRegisterZindrel registers the limit first and
// then every scene at each count. The limit's time is kept in this variable, where 0 means not yet
// measured, and each reported scene is divided by it. If a scene reports before the limit has been
// recorded, ZuBenchLimitSeconds measures it on the spot.
double recordedLimit = 0.0;

// Frames per benchmark run: the demo makes two whole turns (a degree every second frame).
constexpr int64_t kDemoFrames = 1440;
constexpr int64_t kFillFrames = 400;
constexpr int64_t kMeshFrames = 400;
constexpr int64_t kLimitRuns = 2000;

void runLimit(benchmark::State& state) {
    ZuBenchLimit limit;
    const double median = ZuBenchTimeFrames(state, [&] { limit.run(); });
    ZuBenchRecordLimit(median);
    state.counters["limit_us"] = median * 1e6;
    // Bytes written per run: 640 × 480 × 3 = 921,600 of colour and 307,200 two-byte depths,
    // 1,536,000 together.
    state.SetBytesProcessed(int64_t(state.iterations()) * (921600 + 2 * 307200));
}

void runScene(benchmark::State& state, ZuBenchScene scene, uint32_t threads, double* median) {
    ZuBenchZindrel zindrel(scene, threads);
    state.counters["threads"] = ZuDeviceThreads(zindrel.device());
    // Counted before the timing starts, so the extra clears and draws of the count stay out of the
    // measured frames.
    const double pixels = scene == ZuBenchScene::fill ? double(zindrel.countFillPixels()) : 0.0;
    const double seconds = ZuBenchTimeFrames(state, [&] { zindrel.drawFrame(); });
    if (median) *median = seconds;
    // The rates below divide by this time, so a zero result leaves only the thread counter.
    if (seconds <= 0.0) return;
    ZuBenchReportScene(state, scene, seconds, pixels);
}

}  // namespace

void ZuBenchReportScene(benchmark::State& state, ZuBenchScene scene, double seconds, double pixels) {
    state.counters["frame_ms"] = seconds * 1e3;
    switch (scene) {
    case ZuBenchScene::demo:
        state.counters["fps"] = 1.0 / seconds;
        break;
    case ZuBenchScene::fill:
        state.counters["pixels"] = pixels;
        state.counters["Mpix_per_s"] = pixels / seconds / 1e6;
        break;
    case ZuBenchScene::mesh:
        state.counters["Mtri_per_s"] = ZuBenchSceneTriangles(scene) / seconds / 1e6;
        break;
    }
    // A ratio of 1 means the scene takes no longer than the bare colour and depth clears.
    state.counters["limit_ratio"] = seconds / ZuBenchLimitSeconds();
}

double ZuBenchLimitSeconds() {
    if (recordedLimit <= 0.0) {
        ZuBenchLimit limit;
        std::vector<double> seconds;
        // An odd number of runs has a true middle: index 150 has 150 values on either side, and
        // nth_element puts just that one in its sorted place.
        for (int i = 0; i < 301; ++i) {
            const auto start = std::chrono::steady_clock::now();
            limit.run();
            // Makes the compiler treat the buffers' contents as observed, so it cannot drop the
            // writes being timed.
            benchmark::ClobberMemory();
            seconds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::nth_element(seconds.begin(), seconds.begin() + 150, seconds.end());
        recordedLimit = seconds[150];
    }
    return recordedLimit;
}

void ZuBenchRecordLimit(double seconds) {
    if (seconds > 0.0) recordedLimit = seconds;
}

void ZuBenchRegisterZindrel(const char* prefix, const std::vector<uint32_t>& threadCounts, double* medians) {
    const std::string p = prefix;
    benchmark::RegisterBenchmark((p + "limit").c_str(), runLimit)
        ->Iterations(kLimitRuns)
        ->Unit(benchmark::kMicrosecond);
    const struct {
        ZuBenchScene scene;
        int64_t frames;
    } scenes[] = {{ZuBenchScene::demo, kDemoFrames},
                  {ZuBenchScene::fill, kFillFrames},
                  {ZuBenchScene::mesh, kMeshFrames}};
    for (const uint32_t threads : threadCounts) {
        for (const auto& s : scenes) {
            // One slot per scene, indexed by the enum's value, so the array needs three entries.
            // All thread counts share a scene's slot and the last to run stays; the array must
            // live until the benchmarks have run.
            double* median = medians ? &medians[int(s.scene)] : nullptr;
            const ZuBenchScene scene = s.scene;
            const std::string name = p + ZuBenchSceneName(scene) + "/threads:" + std::to_string(threads);
            benchmark::RegisterBenchmark(name.c_str(), [scene, threads, median](benchmark::State& state) {
                runScene(state, scene, threads, median);
            })
                ->Iterations(s.frames)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

// Takes its own option out of argv by moving the other arguments forward in place, in their old
// order, so a later parser sees only those. On an error *argc keeps its old value.
bool ZuBenchTakeThreads(int* argc, char** argv, std::vector<uint32_t>* counts, std::string* error) {
    const uint32_t cores = ZuCoreCount();
    counts->clear();
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        std::string value;
        if (std::strcmp(argv[i], "--threads") == 0) {
            if (i + 1 >= *argc) {
                *error = "--threads needs a value";
                return false;
            }
            value = argv[++i];
        } else if (std::strncmp(argv[i], "--threads=", 10) == 0) {
            value = argv[i] + 10;
        } else {
            if (std::strcmp(argv[i], "--help") == 0) {
                std::printf("  --threads N: draw the scenes on N threads only (0: one per processor); without it on\n"
                            "    1, 2, 4, 8 and one per processor\n");
            }
            argv[kept++] = argv[i];
            continue;
        }
        uint32_t n = 0;
        // Three digits at most keep std::stoul from overflowing, and the digit check rejects signs
        // and blanks: "016" gives 16, "-1" and "0008" fail.
        bool valid = !value.empty() && value.size() <= 3;
        for (char c : value) valid = valid && c >= '0' && c <= '9';
        if (valid) n = uint32_t(std::stoul(value));
        if (!valid || n > ZuMaxThreads) {
            *error = "--threads needs a whole number from 0 (one per processor) to " +
                     std::to_string(ZuMaxThreads) + ", not \"" + value + "\"";
            return false;
        }
        // Replaces the list, so the last of several --threads options wins.
        counts->assign(1, n == 0 ? cores : n);
    }
    argv[kept] = nullptr;
    *argc = kept;
    // std::unique drops only neighbouring duplicates, hence the sort: 6 cores give 1, 2, 4, 6, 8,
    // and 8 cores give 1, 2, 4, 8.
    if (counts->empty()) {
        *counts = {1, 2, 4, 8, cores};
        std::sort(counts->begin(), counts->end());
        counts->erase(std::unique(counts->begin(), counts->end()), counts->end());
    }
    return true;
}
