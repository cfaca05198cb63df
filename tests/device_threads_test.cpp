// The device's threads: every share of a job runs once per hand-over, bands cover the rows, idle workers
// sleep, no thread outlives its device, refused threads leave one thread and one message, and the clear and
// whole frames are the same bytes on every thread count, also when the count changes within a frame.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <dirent.h>
#endif

#include "device/device.h"
#include "device/workers.h"
#include "raster/raster.h"
#include "raster/textured_blocks.h"
#include "support/offscreen_device.h"
#include "support/pipeline_scene.h"

namespace {

// Counts every allocation of the process while armed.
std::atomic<bool> countAllocations{false};
std::atomic<uint64_t> allocations{0};

}  // namespace

// The replacements below pair malloc with free, which the compiler cannot see through inlined calls.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
    if (countAllocations.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
// The library's records are made with the nothrow form: it must pair with the same free.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    if (countAllocations.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

const uint32_t kCounts[] = {1, 2, 3, 7, 0};  // 0: one per processor

#if defined(__linux__)
std::set<std::string> threadsOfProcess() {
    std::set<std::string> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ids.insert(entry->d_name);
        closedir(dir);
    }
    return ids;
}

// How many of the process's threads are not among the known ones, once those above the expected count have
// had a moment to go: a thread already joined may stay listed while it ends, under an emulator for longer.
size_t threadsBesides(const std::set<std::string>& known, size_t expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        size_t count = 0;
        for (const std::string& id : threadsOfProcess()) count += known.count(id) == 0;
        if (count <= expected || std::chrono::steady_clock::now() > deadline) return count;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
#endif

// The demo's scene with a 8 × 8 texture, drawn as two copies; the thread count is set before the clear and
// before each draw from the list (a value of ~0u leaves it).
struct ThreadedFrame : ZuDemoTestScene {
    void draw(int degrees, const uint32_t (&threads)[3]) {
        ZuDeviceSetThreads(device.get(), threads[0]);
        ZuDeviceClear(device.get(), 1.0f);
        const ZuMatrix base = ZuDemoWorld(degrees);
        ZuMatrix translation, world;
        ZuMatrixIdentity(&translation);
        translation[12] = 10.0f;
        translation[13] = 5.0f;
        translation[14] = 15.0f;
        ZuMatrixMultiply(&world, &base, &translation);
        const ZuMatrix* worlds[2] = {&base, &world};
        for (int copy = 0; copy < 2; ++copy) {
            ZuDeviceSetThreads(device.get(), threads[1 + copy]);
            device->world = *worlds[copy];
            stream.bind(device.get());
            ZuDeviceDraw(device.get());
        }
    }

    std::vector<uint16_t> depth() { return std::vector<uint16_t>(device->depth16, device->depth16 + 640 * 480); }
};

// A large draw: a 48 × 48-cell height field (ZuAddHeightField), lit and textured (format 0x112) or in stored
// colours (0x042, the Gouraud fill), drawn twice a frame.
struct FieldFrame {
    ZuOffscreenDevice device;
    ZuTestStream stream;
    ZuGradientTexture texture{16, 16};

    explicit FieldFrame(uint32_t format) : stream(format) {
        ZuUseDemoCamera(device.get());
        device->textures[0] = texture.get();
        ZuAddHeightField(&stream, 48);
    }

    void draw(uint32_t threads) {
        ZuDeviceSetThreads(device.get(), threads);
        ZuDeviceClear(device.get(), 1.0f);
        for (int copy = 0; copy < 2; ++copy) {
            device->world = ZuDemoWorld(copy ? 200 : 10);
            stream.bind(device.get());
            ZuDeviceDraw(device.get());
            ZuDeviceGetDrawStats(device.get(), &stats[copy]);
        }
    }

    ZuDrawStats stats[2];

    std::vector<uint16_t> depth() { return std::vector<uint16_t>(device->depth16, device->depth16 + 640 * 480); }
};

}  // namespace

TEST(Workers, EveryItemRunsOncePerRun) {
    for (uint32_t asked : kCounts) {
        ZuWorkers workers;
        const uint32_t count = workers.resize(asked == 0 ? ZuCoreCount() : asked);
        ASSERT_EQ(count, asked == 0 ? std::min(ZuCoreCount(), ZuMaxThreads) : asked);
        for (uint32_t items : {1u, 2u, 7u, 60u, 1000u}) {
            std::vector<std::atomic<uint32_t>> runs(items);
            auto job = [&](uint32_t item) { runs[item].fetch_add(1, std::memory_order_relaxed); };
            constexpr uint32_t kRounds = 300;
            for (uint32_t round = 0; round < kRounds; ++round) workers.run(items, job);
            for (uint32_t item = 0; item < items; ++item) {
                ASSERT_EQ(runs[item].load(), kRounds) << count << " threads, item " << item << " of " << items;
            }
        }
    }
}

TEST(Workers, ResizingKeepsEveryItemAndCapsTheCount) {
    ZuWorkers workers;
    EXPECT_EQ(workers.count(), 1u);
    for (uint32_t count : {4u, 2u, 9u, 1u, 3u, 0u}) {
        EXPECT_EQ(workers.resize(count), count == 0 ? 1u : count);
        std::atomic<uint32_t> total{0};
        auto job = [&](uint32_t) { total.fetch_add(1); };
        workers.run(3 * workers.count(), job);
        EXPECT_EQ(total.load(), 3 * workers.count());
    }
    EXPECT_EQ(workers.resize(ZuMaxThreads + 1), ZuMaxThreads);
    // More items than a run shares: all of them still run, on the calling thread.
    std::atomic<uint32_t> total{0};
    auto job = [&](uint32_t) { total.fetch_add(1, std::memory_order_relaxed); };
    workers.run(ZuMaxItems + 3, job);
    EXPECT_EQ(total.load(), ZuMaxItems + 3);
}

TEST(Workers, AThreadHeldInItsShareIsHelpedByTheOthers) {
    // The first item a worker runs waits until every other item has finished: the others must take the rest
    // of its share. Each item takes long enough for the threads to help with the shares begun.
    ZuWorkers workers;
    ASSERT_EQ(workers.resize(3), 3u);
    constexpr uint32_t kItems = 12;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> held{false}, helped{false};
    std::atomic<uint32_t> finished{0};
    std::vector<std::atomic<uint32_t>> runs(kItems);
    auto job = [&](uint32_t item) {
        runs[item].fetch_add(1);
        if (std::this_thread::get_id() != caller && !held.exchange(true)) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (finished.load() < kItems - 1 && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            helped = finished.load() == kItems - 1;
        } else {
            // The frame's thread waits until a worker holds, or it could run every item itself before a worker
            // wakes (a new thread may take milliseconds to wake on a loaded machine or under Wine).
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::this_thread::get_id() == caller && !held.load() && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            // Busy for 200 µs: a sleep that short returns at once where the system sleeps in whole milliseconds.
            const auto busyUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
            while (std::chrono::steady_clock::now() < busyUntil) {
            }
        }
        finished.fetch_add(1);
    };
    workers.run(kItems, job);
    EXPECT_TRUE(helped.load());
    for (uint32_t item = 0; item < kItems; ++item) EXPECT_EQ(runs[item].load(), 1u) << "item " << item;
}

TEST(Workers, LostWakeUpsCostTimeNotTheRun) {
    // Every wake-up lost: a hand-over to sleeping workers (the frame's thread takes their shares, and they
    // sleep on, since an idle worker never wakes by itself), the finish of a worker's item that outlasts the
    // frame's thread's watch (it sleeps and must look again by itself), and the first wake-up of the stop of
    // sleeping workers (the stop must wake them again). All of them still end, and a worker that slept
    // through a hand-over takes part in the next one whose wake-up arrives.
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::atomic<uint32_t>> runs(9);
    auto job = [&](uint32_t item) {
        runs[item].fetch_add(1);
        const auto busy = std::chrono::microseconds(std::this_thread::get_id() == caller ? 0 : 3000);
        const auto until = std::chrono::steady_clock::now() + busy;
        while (std::chrono::steady_clock::now() < until) {
        }
    };
    auto nothing = [](uint32_t) {};
    // Each of the three items waits until all three threads hold one: the run needs every worker awake.
    std::atomic<uint32_t> arrived{0};
    auto together = [&](uint32_t) {
        arrived.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (arrived.load() % 3 != 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    };
    {
        ZuWorkers workers;
        ASSERT_EQ(workers.resize(3), 3u);
        for (uint32_t round = 0; round < 10; ++round) {
            const bool awake = round % 2 == 0;  // else asleep: the hand-over's wake-up is lost as well
            if (awake) {
                // Wakes them (they watch for the next run) and finds every one: the last lost hand-over left
                // none asleep for good.
                arrived.store(0);
                const auto start = std::chrono::steady_clock::now();
                workers.run(3, together);
                ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "round " << round;
                workers.run(9, nothing);
            }
            ZuWorkersLoseWakeups(true);
            workers.run(9, job);
            ZuWorkersLoseWakeups(false);
            for (auto& count : runs) ASSERT_EQ(count.exchange(0), 1u) << "round " << round;
            if (!awake) std::this_thread::sleep_for(std::chrono::milliseconds(3));  // past their watch
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        ZuWorkersLoseWakeups(true);
    }
    ZuWorkersLoseWakeups(false);
}

TEST(Workers, BandsCoverEveryRowOnceInOrder) {
    const struct {
        uint32_t rows, bands;
    } cases[] = {{480, 1}, {480, 7}, {480, 15}, {5, 7}, {0, 3}, {1, 256}, {481, 2}};
    for (const auto& c : cases) {
        uint32_t next = 0;
        for (uint32_t band = 0; band < c.bands; ++band) {
            uint32_t begin, end;
            ZuBandRows(c.rows, band, c.bands, &begin, &end);
            EXPECT_EQ(begin, next) << c.rows << " rows, band " << band << " of " << c.bands;
            EXPECT_LE(end - begin, (c.rows + c.bands - 1) / c.bands);
            next = end;
        }
        EXPECT_EQ(next, c.rows);
    }
}

#if defined(__linux__)
TEST(Workers, NoThreadOutlivesItsDevice) {
    {
        ZuWorkers first;  // a sanitizer's runtime may start a thread of its own with the first one
        first.resize(2);
    }
    const std::set<std::string> before = threadsOfProcess();
    {
        ZuOffscreenDevice device;
        ZuDeviceSetThreads(device.get(), 7);
        EXPECT_EQ(threadsBesides(before, 6), 6u);
        ZuDeviceSetThreads(device.get(), 3);
        EXPECT_EQ(threadsBesides(before, 2), 2u);
        ZuDeviceClear(device.get(), 1.0f);
    }
    EXPECT_EQ(threadsBesides(before, 0), 0u);
}

TEST(Workers, IdleWorkersSleep) {
    ZuOffscreenDevice device;
    ZuDeviceSetThreads(device.get(), 4);
    ZuDeviceClear(device.get(), 1.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the short watch after a hand-over
    const double start = processSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Three spinning workers would take 600 ms of processor time.
    EXPECT_LT(processSeconds() - start, 0.05);
}
#endif

TEST(Workers, RefusedThreadsLeaveOneThreadAndOneMessage) {
    ZuOffscreenDevice device;
    // The first refusal comes after two threads were made: they are stopped too.
    ZuWorkersFailNextThreads(2, 2);
    testing::internal::CaptureStderr();
    ZuDeviceSetThreads(device.get(), 5);
    EXPECT_EQ(ZuDeviceThreads(device.get()), 1u);
    ZuDeviceSetThreads(device.get(), 5);
    EXPECT_EQ(ZuDeviceThreads(device.get()), 1u);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("could not be started"), said.rfind("could not be started")) << said;
    EXPECT_NE(said.find("drawing on one thread"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    ZuDeviceClear(device.get(), 1.0f);  // the device still draws

    ZuWorkersFailNextThreads(0, 0);
    ZuDeviceSetThreads(device.get(), 5);
    EXPECT_EQ(ZuDeviceThreads(device.get()), 5u);
}

TEST(Workers, MemoryRefusedForTheThreadsLeavesOneThreadAndOneMessage) {
    ZuOffscreenDevice device;
    ZuDeviceSetThreads(device.get(), 3);
    ZuWorkersFailNextAllocation();
    testing::internal::CaptureStderr();
    ZuDeviceSetThreads(device.get(), 5);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ZuDeviceThreads(device.get()), 1u);
    EXPECT_NE(said.find("out of memory"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    ZuDeviceClear(device.get(), 1.0f);
    ZuDeviceSetThreads(device.get(), 5);
    EXPECT_EQ(ZuDeviceThreads(device.get()), 5u);
}

TEST(DeviceThreads, StartsWithOneAndZeroIsOnePerProcessor) {
    ZuDevice device;
    EXPECT_EQ(ZuDeviceThreads(&device), 1u);
    ZuDeviceSetThreads(&device, 0);
    EXPECT_EQ(ZuDeviceThreads(&device), std::min(ZuCoreCount(), ZuMaxThreads));
}

TEST(DeviceThreads, TheClearIsTheSameOnEveryThreadCount) {
    for (float depth : {1.0f, 0.5f, 0.0f, 0.3f, std::nanf("")}) {
        ZuOffscreenDevice one;
        ZuDeviceSetThreads(one.get(), 1);
        ZuDeviceClear(one.get(), depth);
        for (uint32_t count : kCounts) {
            ZuOffscreenDevice many;
            ZuDeviceSetThreads(many.get(), count);
            ZuDeviceClear(many.get(), depth);
            EXPECT_EQ(many.color, one.color) << count << " threads, depth " << depth;
            EXPECT_TRUE(std::equal(one->depth16, one->depth16 + 640 * 480, many->depth16))
                << count << " threads, depth " << depth;
        }
    }
}

TEST(DeviceThreads, FramesAreTheSameWhenTheCountChangesBetweenAndWithinFrames) {
    ThreadedFrame reference;
    ThreadedFrame changing;
    const uint32_t schedules[][3] = {{1, 1, 1}, {3, 3, 3}, {1, 7, 2}, {0, 1, 3}, {7, 0, 1}, {2, 2, 0}};
    int degrees = 10;
    for (const auto& threads : schedules) {
        reference.draw(degrees, {1, 1, 1});
        changing.draw(degrees, threads);
        EXPECT_EQ(changing.device.color, reference.device.color) << threads[0] << threads[1] << threads[2];
        EXPECT_EQ(changing.depth(), reference.depth()) << threads[0] << threads[1] << threads[2];
        degrees += 37;
    }
}

TEST(DeviceThreads, LargeDrawsAreTheSameOnEveryThreadCountLaneWidthAndThePlainPaths) {
    for (uint32_t format : {0x112u, 0x042u}) {
        FieldFrame reference(format);
        reference.draw(1);
        uint64_t drawn = 0;
        for (uint8_t byte : reference.device.color) drawn += byte != 0xFF && byte != 0x00;
        ASSERT_GT(drawn, 10000u) << "the field covers much of the screen";
        ASSERT_GT(reference.stats[0].textured + reference.stats[0].gouraud, 1000u);
        ASSERT_GT(reference.stats[0].clipped, 0u) << "part of the field crosses the near plane";
        for (ZuBlockLanes lanes : {ZuBlockLanes::avx512, ZuBlockLanes::avx2, ZuBlockLanes::simd128, ZuBlockLanes::none}) {
            if (!ZuSetBlockLanes(lanes)) continue;
            for (uint32_t count : kCounts) {
                FieldFrame many(format);
                many.draw(count);
                EXPECT_EQ(many.device.color, reference.device.color)
                    << count << " threads, lanes " << int(lanes) << ", format " << format;
                EXPECT_EQ(many.depth(), reference.depth())
                    << count << " threads, lanes " << int(lanes) << ", format " << format;
                // Each draw's statistics, summed over the runs and bands.
                EXPECT_EQ(std::memcmp(many.stats, reference.stats, sizeof many.stats), 0) << count << " threads";
            }
        }
        ZuSetBlockLanes(ZuWidestBlockLanes());
        // The plain paths, which draw without the vertex index.
        ZuForcePlainPaths(true);
        for (uint32_t count : kCounts) {
            FieldFrame plain(format);
            plain.draw(count);
            EXPECT_EQ(plain.device.color, reference.device.color) << count << " threads, plain, format " << format;
            EXPECT_EQ(plain.depth(), reference.depth()) << count << " threads, plain, format " << format;
            EXPECT_EQ(std::memcmp(plain.stats, reference.stats, sizeof plain.stats), 0) << count << " threads, plain";
        }
        ZuForcePlainPaths(false);
    }
}

TEST(DeviceThreads, NothingIsAllocatedPerFrameOnceAFrameHasRun) {
    for (uint32_t count : kCounts) {
        ThreadedFrame frame;
        const uint32_t threads[3] = {count, count, count};
        frame.draw(5, threads);
        allocations.store(0);
        countAllocations.store(true);
        frame.draw(6, threads);
        frame.draw(7, threads);
        countAllocations.store(false);
        EXPECT_EQ(allocations.load(), 0u) << count << " threads";

        FieldFrame field(0x112);
        field.draw(count);
        allocations.store(0);
        countAllocations.store(true);
        field.draw(count);
        countAllocations.store(false);
        EXPECT_EQ(allocations.load(), 0u) << count << " threads, a large draw";
    }
}
