// A large draw allocates nothing once its tables have grown: the index, the culling passes' tables, the
// made vertices and the band queue are kept from draw to draw. Counted through the global allocator, which
// this test program replaces.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "pipeline/draw_state.h"
#include "support/offscreen_device.h"
#include "support/pipeline_scene.h"

namespace {

std::atomic<uint64_t> allocations{0};

}  // namespace

// The replacements allocate with malloc and free with free; the compiler, seeing operator new's pointer freed,
// would warn of a mismatch that is none.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
// The library's records are made with the nothrow form: it must pair with the same free.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

TEST(DrawAllocation, ARepeatedLargeDrawAllocatesNothing) {
    ZuOffscreenDevice device;
    ZuUseDemoCamera(device.get());
    ZuGradientTexture texture(16, 16);
    device->textures[0] = texture.get();
    // A 40 × 40 height field in front of the camera, some of it outside the view, so every pass has work.
    ZuTestStream stream(0x112);
    constexpr int n = 40;
    auto corner = [](int i, int j) {
        return ZuVector3{-30.0f + 1.5f * float(i), -20.0f + 1.0f * float(j), 40.0f + float((i * 7 + j * 3) % 5)};
    };
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < n; ++i) {
            for (const ZuVector3& p : {corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j),
                                       corner(i + 1, j + 1), corner(i, j + 1)}) {
                stream.addLit(p, {0.0f, 0.0f, -1.0f}, p.x / 30.0f, p.y / 20.0f);
            }
        }
    }
    stream.bind(device.get());
    for (int draw = 0; draw < 3; ++draw) {
        const uint64_t before = allocations.load();
        ASSERT_TRUE(ZuDeviceDraw(device.get()));
        if (draw > 0) {
            EXPECT_EQ(allocations.load(), before) << "draw " << draw;
        }
    }
    ZuDrawStats stats;
    ZuDeviceGetDrawStats(device.get(), &stats);
    EXPECT_GT(stats.textured, 100u);
    EXPECT_GT(stats.outsideFrustum + stats.backFacing, 0u);
}
