// Benchmark registration for Zindrel: the limit and the three scenes at each thread count and the run's
// frame size, with their figures as counters; the thread-count and size options.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "device/workers.h"

#include "bench/bench_scenes.h"
#include "bench/bench_timing.h"

namespace {

// Registers the benchmarks, turns their median frame times into counters and reads the options
// that choose thread counts and frame size. ZuBenchTakeOptions supplies the counts and size that
// ZuBenchRegisterZindrel expects. Each scene's time is also given as a ratio to the limit, a plain
// copy and fill at the same size. That limit is kept here with its size: the limit benchmark
// records it, and ZuBenchLimitSeconds measures it when no matching value is held.
double recordedLimit = 0.0;
ZuBenchSize recordedLimitSize;

// Frames per benchmark run at 640 × 480: the demo makes two whole turns (a degree every second frame).
constexpr int64_t kDemoFrames = 1440;
constexpr int64_t kFillFrames = 400;
constexpr int64_t kMeshFrames = 400;
constexpr int64_t kLimitRuns = 2000;

void runLimit(benchmark::State& state, ZuBenchSize size) {
    ZuBenchLimit limit(size);
    const double median = ZuBenchTimeFrames(state, [&] { limit.run(); });
    ZuBenchRecordLimit(median, size);
    state.counters["limit_us"] = median * 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(limit.bytes()));
}

void runScene(benchmark::State& state, ZuBenchScene scene, uint32_t threads, ZuBenchSize size, double* median) {
    ZuBenchZindrel zindrel(scene, threads, size);
    state.counters["threads"] = ZuDeviceThreads(zindrel.device());
    // Counted before timing starts, because the count draws with the same device.
    const double pixels = scene == ZuBenchScene::fill ? double(zindrel.countFillPixels()) : 0.0;
    const double seconds = ZuBenchTimeFrames(state, [&] { zindrel.drawFrame(); });
    // Stored ahead of the check below, so the caller receives even a zero time.
    if (median) *median = seconds;
    if (seconds <= 0.0) return;
    ZuBenchReportScene(state, scene, size, seconds, pixels);
}

// Takes "--name value" or "--name=value" at argv[*i]; true when argv[*i] is the option (then *i is its last
// argument), with its value in value or, when the value is missing, the reason in error.
bool takeOption(const char* name, int argc, char** argv, int* i, std::string* value, std::string* error) {
    const size_t length = std::strlen(name);
    if (std::strcmp(argv[*i], name) == 0) {
        if (*i + 1 >= argc) {
            *error = std::string(name) + " needs a value";
            return true;
        }
        *value = argv[++*i];
        return true;
    }
    // With "--size=640x480" the name is 6 characters long, so the value starts at index 7.
    // "--sizes" has no '=' at index 6 and is not taken.
    if (std::strncmp(argv[*i], name, length) == 0 && argv[*i][length] == '=') {
        *value = argv[*i] + length + 1;
        return true;
    }
    return false;
}

}  // namespace

// Shrinks the run as the frame grows, never below least. 1920 × 1080 is 6.75 times 640 × 480, so
// 400 frames become 59, while the demo's 1440 would become 213 and is held at 720.
int64_t ZuBenchFrames(int64_t frames, int64_t least, ZuBenchSize size) {
    const double scale = double(size.width) * size.height / 307200.0;
    return scale <= 1.0 ? frames : std::max(least, int64_t(double(frames) / scale + 0.5));
}

std::string ZuBenchSizeSuffix(ZuBenchSize size) {
    if (size.width == ZuBenchSize().width && size.height == ZuBenchSize().height) return "";
    return "/" + std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Needs seconds above zero, as the rates divide by it; pixels matters to the fill scene alone. A
// frame of 0.004 s gives frame_ms 4 and, for the demo, 250 fps.
void ZuBenchReportScene(benchmark::State& state, ZuBenchScene scene, ZuBenchSize size, double seconds,
                        double pixels) {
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
        state.counters["Mtri_per_s"] = ZuBenchSceneTriangles(scene, size) / seconds / 1e6;
        break;
    }
    state.counters["limit_ratio"] = seconds / ZuBenchLimitSeconds(size);
}

// Holds one size at a time: asking for another size measures again and replaces the value.
double ZuBenchLimitSeconds(ZuBenchSize size) {
    if (recordedLimit <= 0.0 || recordedLimitSize.width != size.width || recordedLimitSize.height != size.height) {
        ZuBenchLimit limit(size);
        std::vector<double> seconds;
        for (int i = 0; i < 301; ++i) {
            const auto start = std::chrono::steady_clock::now();
            limit.run();
            // Makes the compiler treat the written buffers as read, so the copy and fill are not
            // optimised away.
            benchmark::ClobberMemory();
            seconds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        // Of 301 times, index 150 is the median, with 150 on either side; a full sort is not
        // needed.
        std::nth_element(seconds.begin(), seconds.begin() + 150, seconds.end());
        recordedLimit = seconds[150];
        recordedLimitSize = size;
    }
    return recordedLimit;
}

void ZuBenchRecordLimit(double seconds, ZuBenchSize size) {
    // Zero marks "nothing recorded", so such a time must not replace a real one.
    if (seconds <= 0.0) return;
    recordedLimit = seconds;
    recordedLimitSize = size;
}

void ZuBenchRegisterZindrel(const char* prefix, const std::vector<uint32_t>& threadCounts, ZuBenchSize size,
                            double* medians) {
    const std::string p = prefix;
    const std::string suffix = ZuBenchSizeSuffix(size);
    // Registered ahead of the scenes so that, in registration order, its median is ready for their
    // ratios.
    benchmark::RegisterBenchmark((p + "limit" + suffix).c_str(),
                                 [size](benchmark::State& state) { runLimit(state, size); })
        ->Iterations(ZuBenchFrames(kLimitRuns, 100, size))
        ->Unit(benchmark::kMicrosecond);
    const struct {
        ZuBenchScene scene;
        int64_t frames;
        int64_t least;  // a large frame's run still takes the demo through a whole turn
    } scenes[] = {{ZuBenchScene::demo, kDemoFrames, 720},
                  {ZuBenchScene::fill, kFillFrames, 10},
                  {ZuBenchScene::mesh, kMeshFrames, 10}};
    for (const uint32_t threads : threadCounts) {
        for (const auto& s : scenes) {
            // medians is indexed by scene and must outlive the benchmark runs. The thread counts
            // share a scene's slot, so the last one run leaves its value.
            double* median = medians ? &medians[int(s.scene)] : nullptr;
            // The lambda runs after this function has returned, so it captures copies and not s,
            // which refers to a local array.
            const ZuBenchScene scene = s.scene;
            const std::string name = p + ZuBenchSceneName(scene) + "/threads:" + std::to_string(threads) + suffix;
            benchmark::RegisterBenchmark(name.c_str(), [scene, threads, size, median](benchmark::State& state) {
                runScene(state, scene, threads, size, median);
            })
                ->Iterations(ZuBenchFrames(s.frames, s.least, size))
                ->Unit(benchmark::kMillisecond);
        }
    }
}

bool ZuBenchTakeOptions(int* argc, char** argv, std::vector<uint32_t>* counts, ZuBenchSize* size,
                        std::string* error) {
    const uint32_t cores = ZuCoreCount();
    counts->clear();
    *size = ZuBenchSize();
    // Arguments not taken here are moved down over the taken ones; argv[0] stays.
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        std::string value;
        // Cleared on each turn, since a non-empty error is how takeOption reports a missing value.
        error->clear();
        if (takeOption("--size", *argc, argv, &i, &value, error)) {
            if (!error->empty() || !ZuBenchParseSize(value, size, error)) return false;
            continue;
        }
        if (!takeOption("--threads", *argc, argv, &i, &value, error)) {
            if (std::strcmp(argv[i], "--help") == 0) {
                std::printf("  --threads N: draw the scenes on N threads only (0: one per processor); without it on\n"
                            "    1, 2, 4, 8 and one per processor\n"
                            "  --size WxH: draw the scenes at W x H pixels (default 640x480)\n");
            }
            // --help is kept too, so the caller still sees it after the lines above are printed.
            argv[kept++] = argv[i];
            continue;
        }
        if (!error->empty()) return false;
        uint32_t n = 0;
        // Digits only, and at most three, so std::stoul can neither throw nor overflow.
        bool valid = !value.empty() && value.size() <= 3;
        for (char c : value) valid = valid && c >= '0' && c <= '9';
        if (valid) n = uint32_t(std::stoul(value));
        if (!valid || n > ZuMaxThreads) {
            *error = "--threads needs a whole number from 0 (one per processor) to " +
                     std::to_string(ZuMaxThreads) + ", not \"" + value + "\"";
            return false;
        }
        // Replaces any earlier count: the last --threads wins.
        counts->assign(1, n == 0 ? cores : n);
    }
    // kept never exceeds the old count, so the closing null stays inside the array.
    argv[kept] = nullptr;
    *argc = kept;
    if (counts->empty()) {
        *counts = {1, 2, 4, 8, cores};
        // std::unique drops only neighbouring duplicates, hence the sort. With 8 cores the list is
        // 1, 2, 4, 8; with 6 it is 1, 2, 4, 6, 8.
        std::sort(counts->begin(), counts->end());
        counts->erase(std::unique(counts->begin(), counts->end()), counts->end());
    }
    return true;
}
