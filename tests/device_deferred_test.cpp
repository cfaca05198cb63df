// Deferred fills: frames drawn with their clears and fills waiting for one hand-over are the same bytes and
// statistics as frames drawn at once, on every thread count, with state changed between draws; every call
// that reads or changes what a waiting fill reads finishes first; the waiting list stays bounded; the
// present's fused rows give the window the same frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device/device.h"
#include "pipeline/draw_state.h"
#include "platform/headless/headless.h"
#include "platform/win32.h"
#include "support/headless_fixture.h"
#include "support/offscreen_device.h"
#include "support/pipeline_scene.h"

namespace {

const uint32_t kCounts[] = {2, 3, 7, 0};  // 0: one per processor

// An 8 × 8 texture of its own, which a test may destroy.
ZuTexture* makeTexture(uint8_t seed) {
    std::vector<uint8_t> pixels(8 * 8 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37 + seed);
    ZuTexture* texture = nullptr;
    EXPECT_TRUE(ZuCreateTextureFromPixels(nullptr, 8, 8, 24, pixels.data(), 24, &texture));
    return texture;
}

// A frame of the demo's pyramid and a height field with the texture, the shading and the depth states
// changed between its draws, and a second clear within it; the statistics of each draw are kept as read
// right after it: through ZuDeviceGetDrawStats (which finishes fills that wait, for their depthPassed) when
// readStats, else from the record with depthPassed left out.
struct Scene {
    ZuOffscreenDevice device;
    ZuTestStream pyramid{0x112};
    ZuTestStream field{0x112};
    ZuTexture* textures[2];
    std::vector<ZuDrawStats> stats;
    bool readStats;

    Scene(uint32_t threads, bool deferred, bool readStats = false) : readStats(readStats) {
        ZuUseDemoCamera(device.get());
        ZuAddDemoPyramid(&pyramid);
        ZuAddHeightField(&field, 24);
        textures[0] = makeTexture(1);
        textures[1] = makeTexture(90);
        ZuDeviceSetThreads(device.get(), threads);
        ZuDeviceSetDeferredFills(device.get(), deferred);
    }
    ~Scene() {
        for (ZuTexture*& t : device->textures) t = nullptr;
        for (ZuTexture* t : textures) ZuDestroyTexture(t);
    }

    void draw(ZuTestStream& stream, int degrees) {
        device->world = ZuDemoWorld(degrees);
        stream.bind(device.get());
        ZuDeviceDraw(device.get());
        ZuDrawStats counted = device->drawStats;
        if (readStats) {
            ZuDeviceGetDrawStats(device.get(), &counted);
        } else {
            counted.depthPassed = 0;
        }
        stats.push_back(counted);
    }

    // The draws up to the last; the last one's fills are left waiting.
    void drawFrame(int degrees) {
        ZuDevice* d = device.get();
        ZuDeviceClear(d, 1.0f);
        d->textures[0] = textures[0];
        draw(field, degrees + 5);
        draw(pyramid, degrees);
        d->textures[0] = textures[1];  // the slot changes after the draw that samples the first
        ZuDeviceSetRenderState(d, ZuRsTexturedDepth, 0);  // Gouraud, no depth test
        draw(pyramid, degrees + 40);
        ZuDeviceSetRenderState(d, ZuRsTexturedDepth, 1);
        ZuDeviceSetRenderState(d, ZuRsLighting, 0);
        draw(pyramid, degrees + 80);
        ZuDeviceSetRenderState(d, ZuRsLighting, 1);
        ZuDeviceClear(d, 1.0f);
        draw(pyramid, degrees + 120);
        draw(field, degrees + 160);
        d->textures[0] = textures[0];
        draw(pyramid, degrees + 200);
        device->world = ZuDemoWorld(degrees + 240);
        pyramid.bind(d);
        ZuDeviceDraw(d);
    }

    std::vector<uint16_t> depth() { return std::vector<uint16_t>(device->depth16, device->depth16 + 640 * 480); }
};

// Expects b's buffers (read without a finish) and statistics, the last draw's whole, to be a's.
void expectSameFrame(Scene& a, Scene& b, const std::string& what) {
    EXPECT_FALSE(ZuDevicePending(b.device.get())) << what;
    EXPECT_TRUE(b.device.color == a.device.color) << what;
    EXPECT_TRUE(b.depth() == a.depth()) << what;
    ASSERT_EQ(b.stats.size(), a.stats.size()) << what;
    for (size_t i = 0; i < a.stats.size(); ++i) {
        EXPECT_EQ(std::memcmp(&a.stats[i], &b.stats[i], sizeof(ZuDrawStats)), 0) << what << ", draw " << i;
    }
    ZuDrawStats last[2];
    ZuDeviceGetDrawStats(a.device.get(), &last[0]);
    ZuDeviceGetDrawStats(b.device.get(), &last[1]);
    EXPECT_GT(last[0].depthPassed, 0u) << what;
    EXPECT_EQ(std::memcmp(&last[0], &last[1], sizeof(ZuDrawStats)), 0) << what << ", the last draw";
}

}  // namespace

TEST(DeferredFills, FramesAreTheImmediateFramesOnEveryThreadCount) {
    for (int degrees : {10, 133}) {
        Scene reference(1, false);
        reference.drawFrame(degrees);
        for (uint32_t count : kCounts) {
            Scene deferred(count, true);
            deferred.drawFrame(degrees);
            // Nothing of the last draw, nor of the clear before it, is in the buffers yet.
            EXPECT_TRUE(ZuDevicePending(deferred.device.get())) << count;
            EXPECT_FALSE(deferred.device.color == reference.device.color) << count;
            ZuDeviceFinish(deferred.device.get());
            expectSameFrame(reference, deferred, std::to_string(count) + " threads");
            // A second frame on the same device, in its reused queues.
            Scene again(1, false);
            again.drawFrame(degrees + 1);
            deferred.stats.clear();
            deferred.drawFrame(degrees + 1);
            ZuDeviceFinish(deferred.device.get());
            expectSameFrame(again, deferred, std::to_string(count) + " threads, second frame");
            // Every draw's statistics read right after it, depthPassed too.
            Scene readingReference(1, false, true), reading(count, true, true);
            readingReference.drawFrame(degrees);
            reading.drawFrame(degrees);
            ZuDeviceFinish(reading.device.get());
            expectSameFrame(readingReference, reading, std::to_string(count) + " threads, statistics read");
        }
    }
}

TEST(DeferredFills, OnOneThreadNothingWaits) {
    Scene reference(1, false);
    reference.drawFrame(20);
    Scene deferred(1, true);
    deferred.drawFrame(20);
    expectSameFrame(reference, deferred, "one thread");
}

TEST(DeferredFills, EveryCallThatReadsOrChangesWhatAFillReadsFinishesFirst) {
    const std::string image = "deferred_finish_" + std::to_string(getpid()) + ".bmp";
    struct Case {
        const char* call;
        std::function<void(Scene&)> run;
    };
    const Case cases[] = {
        {"ZuDeviceGetDrawStats", [](Scene& s) {
             ZuDrawStats stats;
             ZuDeviceGetDrawStats(s.device.get(), &stats);
         }},
        {"ZuDeviceWriteImage",
         [&](Scene& s) { EXPECT_TRUE(ZuDeviceWriteImage(s.device.get(), image.c_str(), nullptr, 0)); }},
        {"ZuDeviceSetThreads", [](Scene& s) { ZuDeviceSetThreads(s.device.get(), 5); }},
        {"ZuDeviceTrim", [](Scene& s) { ZuDeviceTrim(s.device.get()); }},
        {"ZuDeviceSetDeferredFills off", [](Scene& s) { ZuDeviceSetDeferredFills(s.device.get(), false); }},
        // The last draw samples textures[0]: destroyed (out of its slot first), its fills are done before.
        {"ZuDestroyTexture", [](Scene& s) {
             s.device->textures[0] = nullptr;
             ZuDestroyTexture(s.textures[0]);
             s.textures[0] = nullptr;
         }},
        {"ZuReadBitmapFile", [&](Scene& s) {
             char reason[128];
             EXPECT_TRUE(ZuReadBitmapFile(s.textures[0], image.c_str(), reason, sizeof reason)) << reason;
         }},
    };
    {
        // The file the reload reads.
        ZuOffscreenDevice source;
        ZuDeviceClear(source.get(), 1.0f);
        ASSERT_TRUE(ZuDeviceWriteImage(source.get(), image.c_str(), nullptr, 0));
    }
    for (const Case& c : cases) {
        Scene reference(1, false);
        reference.drawFrame(30);
        for (uint32_t count : {3u, 0u}) {
            Scene deferred(count, true);
            deferred.drawFrame(30);
            ASSERT_TRUE(ZuDevicePending(deferred.device.get())) << c.call;
            c.run(deferred);
            expectSameFrame(reference, deferred, std::string(c.call) + ", " + std::to_string(count) + " threads");
        }
    }
    std::remove(image.c_str());
}

TEST(DeferredFills, TheWaitingListIsBounded) {
    for (uint32_t count : {3u, 0u}) {
        ZuOffscreenDevice immediate, deferred;
        ZuDeviceSetThreads(deferred.get(), count);
        ZuDeviceSetDeferredFills(deferred.get(), true);
        ZuTestStream pyramid(0x112);
        ZuAddDemoPyramid(&pyramid);
        ZuGradientTexture texture(8, 8);
        for (ZuOffscreenDevice* device : {&immediate, &deferred}) {
            ZuUseDemoCamera(device->get());
            (*device)->textures[0] = texture.get();
            ZuDeviceClear(device->get(), 1.0f);
        }
        size_t most = 0;
        for (int draw = 0; draw < 80; ++draw) {
            for (ZuOffscreenDevice* device : {&immediate, &deferred}) {
                (*device)->world = ZuDemoWorld(draw * 9);
                pyramid.bind(device->get());
                ZuDeviceDraw(device->get());
            }
            most = std::max(most, deferred->work->tables->pending.size());
        }
        EXPECT_EQ(most, ZuMaxPendingDraws - 1) << count << " threads: the 32nd draw finishes them all";
        ZuDeviceFinish(deferred.get());
        EXPECT_TRUE(deferred.color == immediate.color) << count << " threads";

        // A draw whose triangles pass the bound is filled at once.
        ZuTestStream field(0x112);
        for (int copy = 0; copy < 20000; ++copy) ZuAddDemoPyramid(&field);  // half its triangles face the camera
        for (ZuOffscreenDevice* device : {&immediate, &deferred}) {
            ZuDeviceClear(device->get(), 1.0f);
            (*device)->world = ZuDemoWorld(15);
            for (int i = 0; i < 12; ++i) (*device)->world[i] *= 0.05f;  // a few pixels wide: little overdraw
            field.bind(device->get());
            ZuDeviceDraw(device->get());
        }
        ASSERT_GT(deferred->drawStats.textured, ZuMaxPendingTriangles) << count << " threads";
        EXPECT_FALSE(ZuDevicePending(deferred.get())) << count << " threads";
        EXPECT_TRUE(deferred.color == immediate.color) << count << " threads, a large draw";
    }
}

namespace {

// Devices bound to headless windows: the present hands the waiting work to the platform's rows.
class DeferredPresent : public ZuHeadlessTest {
protected:
    void SetUp() override {
        ZuHeadlessTest::SetUp();
        ZuRegisterRecordingClass();
    }

    // The client area after two frames like the demo's (clear, the frame-rate text, two pyramids, present)
    // on a device of 640 × 480 in a window of the given client size; text 2 writes text of its own over the
    // pyramids instead, through the device's memory context.
    std::vector<uint8_t> presented(uint32_t threads, bool deferred, int32_t clientWidth, int32_t clientHeight,
                                   int text) {
        HWND hwnd = ZuCreateRecordingWindow(0, 0, clientWidth + 16, clientHeight + 39);
        EXPECT_NE(hwnd, nullptr);
        std::vector<uint8_t> client;
        {
            ZuDevice device;
            EXPECT_TRUE(ZuDeviceInitialize(&device, hwnd));
            ZuDeviceSetThreads(&device, threads);
            ZuDeviceSetDeferredFills(&device, deferred);
            ZuUseDemoCamera(&device);
            ZuTestStream pyramid(0x112);
            ZuAddDemoPyramid(&pyramid);
            ZuGradientTexture texture(8, 8);
            device.textures[0] = texture.get();
            ZuHeadlessSetTicks(5000);
            ZuHeadlessFreezeTicks(true);
            for (int frame = 0; frame < 2; ++frame) {
                ZuDeviceClear(&device, 1.0f);
                if (text == 1) ZuDeviceDrawFrameRate(&device);
                for (int degrees : {frame * 50 + 10, frame * 50 + 100}) {
                    device.world = ZuDemoWorld(degrees);
                    pyramid.bind(&device);
                    ZuDeviceDraw(&device);
                }
                if (text == 2) {
                    EXPECT_TRUE(TextOutW(device.memoryDc, 250, 236, u"over the pyramids", 17));
                }
                ZuDevicePresent(&device);
                EXPECT_FALSE(ZuDevicePending(&device));
            }
            int32_t width = 0, height = 0;
            EXPECT_TRUE(ZuHeadlessClientPixels(hwnd, &client, &width, &height));
            device.textures[0] = nullptr;
        }
        DestroyWindow(hwnd);
        return client;
    }
};

}  // namespace

TEST_F(DeferredPresent, TheWindowGetsTheImmediateFrame) {
    struct Size {
        int32_t width, height;
    };
    for (const Size size : {Size{640, 480}, Size{320, 200}, Size{700, 500}}) {
        for (int text : {0, 1, 2}) {
            const std::vector<uint8_t> reference = presented(1, false, size.width, size.height, text);
            for (uint32_t count : {3u, 0u}) {
                EXPECT_TRUE(presented(count, true, size.width, size.height, text) == reference)
                    << count << " threads, client " << size.width << " x " << size.height << ", text " << text;
            }
        }
    }
}
