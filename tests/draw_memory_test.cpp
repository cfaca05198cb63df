// The memory of a draw's tables: after a 3-million-vertex draw, the device's end (or ZuDeviceTrim) gives
// back at least nine tenths of what the process gained at its peak, measured as resident memory; a frame
// that alternates a large draw with small ones keeps its tables, and frames of small draws alone give them
// back. Resident memory is read from /proc; under a sanitizer, whose allocator holds freed memory in
// quarantine, or an emulator, whose own memory it would count, those checks are skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "pipeline/draw_state.h"
#include "support/offscreen_device.h"
#include "support/pipeline_scene.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The process's resident bytes, or 0 where /proc has no answer.
size_t residentBytes() {
    size_t pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    const bool read = std::fscanf(statm, "%zu %zu", &pages, &resident) == 2;
    std::fclose(statm);
    return read ? resident * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

// A height field of cells × rows quads (two triangles each) in front of the demo camera, lit and textured.
void addField(ZuTestStream* stream, int cells, int rows) {
    stream->bytes.reserve(size_t(cells) * size_t(rows) * 6 * stream->stride());
    auto point = [&](int i, int j) {
        return ZuVector3{-30.0f + 60.0f * float(i) / float(cells), -20.0f + 40.0f * float(j) / float(rows),
                         60.0f + float((i * 7 + j * 3) % 5) * 0.25f};
    };
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < cells; ++i) {
            const ZuVector3 a = point(i, j), b = point(i + 1, j), c = point(i + 1, j + 1), d = point(i, j + 1);
            for (const ZuVector3& p : {a, c, b, a, d, c}) stream->addLit(p, {0.0f, 0.0f, -1.0f}, p.x / 60.0f, p.y / 40.0f);
        }
    }
}

struct Scene {
    ZuOffscreenDevice device;
    ZuGradientTexture texture{16, 16};
    Scene() {
        ZuUseDemoCamera(device.get());
        device->textures[0] = texture.get();
    }
    void frame(ZuTestStream* stream) {
        ZuDeviceClear(device.get(), 1.0f);
        stream->bind(device.get());
        ZuDeviceDraw(device.get());
    }
};

}  // namespace

TEST(DrawMemory, ALargeDrawsTablesGoBackWithTheDeviceAndWhenTrimmed) {
    if (kSanitized || ZU_TIME_SCALE > 1 || residentBytes() == 0) {
        GTEST_SKIP() << "resident memory says nothing of the tables here (a sanitizer's allocator or an emulator)";
    }
    ZuTestStream large(0x112);
    addField(&large, 1000, 500);  // 3,000,000 vertices
    ASSERT_EQ(large.bytes.size(), size_t(3000000) * 32);
    for (uint32_t threads : {1u, 0u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads (0: one per processor)");
        const size_t start = residentBytes();
        size_t peak = 0, trimmed = 0;
        {
            Scene scene;
            ZuDeviceSetThreads(scene.device.get(), threads);
            scene.frame(&large);
            ZuDrawStats stats;
            ZuDeviceGetDrawStats(scene.device.get(), &stats);
            ASSERT_GT(stats.textured, 500000u) << "the field is in view";
            peak = residentBytes();
            ZuDeviceTrim(scene.device.get());
            trimmed = residentBytes();
            scene.frame(&large);  // a trimmed device draws again
        }
        const size_t after = residentBytes();
        ASSERT_GT(peak, start + (size_t(50) << 20)) << "the draw's tables are large";
        const size_t gained = peak - start;
        EXPECT_LE(after > start ? after - start : 0, gained / 10) << "after the device's end";
        EXPECT_LE(trimmed > start ? trimmed - start : 0, gained / 10) << "after ZuDeviceTrim";
    }
}

TEST(DrawMemory, TablesStayForAFrameThatNeedsThemAndGoAfterTwoThatDoNot) {
    ZuTestStream large(0x112), small(0x112);
    addField(&large, 100, 50);  // 30,000 vertices
    addField(&small, 20, 10);   // 1,200
    Scene scene;
    ZuDeviceSetThreads(scene.device.get(), 3);
    const ZuDrawTables& tables = *scene.device->work->tables;
    for (int frame = 0; frame < 4; ++frame) {
        ZuDeviceClear(scene.device.get(), 1.0f);
        for (ZuTestStream* stream : {&large, &small, &small}) {
            stream->bind(scene.device.get());
            ZuDeviceDraw(scene.device.get());
            EXPECT_GE(tables.room(), size_t(30000)) << "frame " << frame;
        }
    }
    scene.frame(&small);
    EXPECT_GE(tables.room(), size_t(30000)) << "one frame of small draws";
    scene.frame(&small);
    EXPECT_LT(tables.room(), size_t(30000)) << "two frames of small draws";
    scene.frame(&large);
    EXPECT_GE(tables.room(), size_t(30000)) << "a large draw again";
}
