// The X11 back end against a private Xvfb: the window's properties, frames reaching its pixels with and
// without shared memory, also frames that change little, the close request, frame extents, held keys,
// refused displays, a window destroyed by another client, a lost server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/x11_backend.h"
#include "support/reversed_bands.h"
#include "support/x11/x11_probe.h"
#include "support/x11_fixture.h"
#include "support/xvfb_server.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A frame in which every pixel differs from its neighbours in all three channels.
std::vector<uint8_t> patternFrame(int seed) {
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &frame[(size_t(y) * kWidth + x) * 3];
            p[0] = uint8_t(x + seed);
            p[1] = uint8_t(y * 3 + seed);
            p[2] = uint8_t((x ^ y) + 7 * seed);
        }
    }
    return frame;
}

// The first pixel where two frames differ, as text, or "" when they are equal.
std::string firstDifference(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected) {
    for (size_t i = 0; i < actual.size() && i < expected.size(); i += 3) {
        if (actual[i] != expected[i] || actual[i + 1] != expected[i + 1] || actual[i + 2] != expected[i + 2]) {
            const size_t pixel = i / 3;
            return "pixel (" + std::to_string(pixel % kWidth) + ", " + std::to_string(pixel / kWidth) + ")";
        }
    }
    return actual.size() == expected.size() ? "" : "size";
}

// Both views of the window after the requests so far: its pixels on the server and the back end's read-back.
void expectWindowShows(const ZuBackend* backend, void* window, ZuX11Probe& probe, uint64_t id,
                       const std::vector<uint8_t>& expected) {
    ASSERT_TRUE(ZuX11BackendSync());
    std::vector<uint8_t> seen(expected.size()), read(expected.size());
    ASSERT_TRUE(probe.readPixels(id, seen.data(), kWidth * 3, kWidth, kHeight));
    EXPECT_EQ(firstDifference(seen, expected), "");
    ASSERT_TRUE(backend->readClient(window, read.data(), kWidth * 3, kWidth, kHeight));
    EXPECT_EQ(firstDifference(read, expected), "");
}

using X11Backend = ZuX11Test;

}  // namespace

TEST_F(X11Backend, WindowIsNamedFixedInSizeAndAcceptsTheCloseRequest) {
    const ZuBackend* backend = connect();
    ASSERT_NE(backend, nullptr);
    EXPECT_STREQ(backend->name, "x11");
    int32_t screenWidth = 0, screenHeight = 0;
    backend->screenSize(&screenWidth, &screenHeight);
    EXPECT_EQ(screenWidth, 1280);
    EXPECT_EQ(screenHeight, 1024);

    void* window = backend->createWindow("Zindrel", 320, 272, kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    backend->showWindow(window, true);
    backend->setClientSize(window, kWidth, kHeight);
    ASSERT_TRUE(ZuX11BackendSync());

    ZuX11Probe probe(server.display().c_str());
    ASSERT_TRUE(probe.connected());
    const uint64_t id = probe.findWindow("Zindrel");
    ASSERT_NE(id, 0u);
    ZuX11Probe::Attributes a;
    ASSERT_TRUE(probe.attributes(id, &a));
    EXPECT_EQ(a.name, "Zindrel");
    EXPECT_EQ(a.utf8Name, "Zindrel");
    EXPECT_EQ(a.instance, "Zindrel");
    EXPECT_EQ(a.className, "Zindrel");
    EXPECT_EQ(a.width, kWidth);
    EXPECT_EQ(a.height, kHeight);
    EXPECT_EQ(a.minWidth, kWidth);
    EXPECT_EQ(a.maxWidth, kWidth);
    EXPECT_EQ(a.minHeight, kHeight);
    EXPECT_EQ(a.maxHeight, kHeight);
    EXPECT_TRUE(a.viewable);
    EXPECT_TRUE(a.acceptsDelete);
    EXPECT_EQ(a.x, 320);
    EXPECT_EQ(a.y, 272);
    backend->moveWindow(window, 40, 60);
    ASSERT_TRUE(ZuX11BackendSync());
    ASSERT_TRUE(probe.attributes(id, &a));
    EXPECT_EQ(a.x, 40);
    EXPECT_EQ(a.y, 60);

    // No window manager: no frame. Once one reports its frame, that is what the back end gives.
    int32_t left = -1, top = -1, right = -1, bottom = -1;
    backend->frameSize(window, &left, &top, &right, &bottom);
    EXPECT_EQ((std::vector<int32_t>{left, top, right, bottom}), (std::vector<int32_t>{0, 0, 0, 0}));
    ASSERT_TRUE(probe.setFrameExtents(id, 3, 5, 27, 7));
    backend->frameSize(window, &left, &top, &right, &bottom);
    EXPECT_EQ((std::vector<int32_t>{left, top, right, bottom}), (std::vector<int32_t>{3, 27, 5, 7}));
    backend->frameSize(nullptr, &left, &top, &right, &bottom);
    EXPECT_EQ((std::vector<int32_t>{left, top, right, bottom}), (std::vector<int32_t>{0, 0, 0, 0}));

    // Waiting ends by its time when nothing comes, and early once the request arrives.
    void* closed = nullptr;
    EXPECT_FALSE(backend->pollClose(&closed));
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(backend->waitEvents(30));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_TRUE(probe.requestClose(id));
    start = std::chrono::steady_clock::now();
    bool requested = false;
    while (!requested && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        backend->waitEvents(10000);
        requested = backend->pollClose(&closed);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(requested);
    EXPECT_EQ(closed, window);
    EXPECT_FALSE(backend->pollClose(&closed)) << "one request, one answer";

    backend->destroyWindow(window);
    ASSERT_TRUE(ZuX11BackendSync());
    EXPECT_EQ(probe.findWindow("Zindrel"), 0u);
}

TEST_F(X11Backend, PresentedFramesReachTheWindowWithAndWithoutSharedMemory) {
    ZuXvfbServer withoutShm;
    std::string why;
    ASSERT_TRUE(withoutShm.start(1280, 1024, 24, {"-extension", "MIT-SHM"}, &why)) << why;
    const struct {
        const char* name;
        const ZuXvfbServer* server;
        bool shared;
    } servers[] = {{"MIT-SHM", &server, true}, {"XPutImage", &withoutShm, false}};

    for (const auto& s : servers) {
        SCOPED_TRACE(s.name);
        const ZuBackend* backend = connect(*s.server);
        ASSERT_NE(backend, nullptr);
        void* window = backend->createWindow("Zindrel", 10, 10, kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        backend->showWindow(window, true);
        EXPECT_EQ(ZuX11BackendUsesSharedMemory(), s.shared);
        ZuX11Probe probe(s.server->display().c_str());
        const uint64_t id = probe.findWindow("Zindrel");
        ASSERT_NE(id, 0u);

        // Frames in a row, more than there are images to take them in turn: the last must not be held up or
        // torn by those before.
        std::vector<uint8_t> expected;
        for (int seed = 1; seed <= 3; ++seed) {
            expected = patternFrame(seed);
            backend->present(window, expected.data(), kWidth * 3, 0, 0, kWidth, kHeight, nullptr);
        }
        ASSERT_NO_FATAL_FAILURE(expectWindowShows(backend, window, probe, id, expected));

        // A rectangle hanging over the top-right corner changes only the part inside the client area.
        const std::vector<uint8_t> patch = patternFrame(9);
        const int patchX = 600, patchY = -10, patchWidth = 80, patchHeight = 40;
        backend->present(window, patch.data(), kWidth * 3, patchX, patchY, patchWidth, patchHeight, nullptr);
        for (int y = 0; y < patchHeight + patchY; ++y) {
            for (int x = patchX; x < kWidth; ++x) {
                for (int c = 0; c < 3; ++c) {
                    expected[(size_t(y) * kWidth + x) * 3 + c] =
                        patch[(size_t(y - patchY) * kWidth + (x - patchX)) * 3 + c];
                }
            }
        }
        ASSERT_NO_FATAL_FAILURE(expectWindowShows(backend, window, probe, id, expected));

        // A whole frame after the rectangle replaces all of it again.
        expected = patternFrame(4);
        backend->present(window, expected.data(), kWidth * 3, 0, 0, kWidth, kHeight, nullptr);
        ASSERT_NO_FATAL_FAILURE(expectWindowShows(backend, window, probe, id, expected));
        ZuX11BackendClose();
    }
}

// Frames that differ from the one before in a few places, as the demo's do, are sent only where they can
// differ; whatever the sequence, the window and the read-back show each frame whole.
TEST_F(X11Backend, FramesThatChangeLittleStillReachTheWindowWhole) {
    ZuXvfbServer withoutShm;
    std::string why;
    ASSERT_TRUE(withoutShm.start(1280, 1024, 24, {"-extension", "MIT-SHM"}, &why)) << why;
    const uint8_t blue[3] = {0xFF, 0x00, 0x00}, green[3] = {0x00, 0xFF, 0x00};
    struct Box {
        int x, y, width, height, seed;
    };
    // A background with pattern boxes on it; the last box may reach the bottom-right corner.
    auto frameOf = [](const uint8_t background[3], std::initializer_list<Box> boxes) {
        std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 3);
        for (size_t i = 0; i < frame.size(); i += 3) std::copy(background, background + 3, &frame[i]);
        for (const Box& b : boxes) {
            const std::vector<uint8_t> pattern = patternFrame(b.seed);
            for (int y = b.y; y < b.y + b.height; ++y) {
                std::copy(&pattern[(size_t(y) * kWidth + b.x) * 3], &pattern[(size_t(y) * kWidth + b.x + b.width) * 3],
                          &frame[(size_t(y) * kWidth + b.x) * 3]);
            }
        }
        return frame;
    };
    const struct Step {
        const char* what;
        std::vector<uint8_t> frame;
        bool hideFirst;  // unmap and map the window before the frame: its pixels are lost and exposed again
    } steps[] = {
        {"first frame", frameOf(blue, {{100, 100, 100, 80, 1}}), false},
        {"the box moves, text appears", frameOf(blue, {{110, 120, 100, 80, 2}, {0, 0, 80, 16, 3}}), false},
        {"the same frame again", frameOf(blue, {{110, 120, 100, 80, 2}, {0, 0, 80, 16, 3}}), false},
        {"only the text is left", frameOf(blue, {{0, 0, 80, 16, 4}}), false},
        {"another background", frameOf(green, {{300, 200, 7, 9, 5}}), false},
        {"a small change on it", frameOf(green, {{301, 200, 7, 9, 5}}), false},
        {"the corner pixel is not the background", frameOf(green, {{600, 400, 40, 80, 6}}), false},
        {"back to the first background", frameOf(blue, {{1, 1, 638, 478, 7}}), false},
        {"after the window was hidden", frameOf(blue, {{200, 200, 10, 10, 8}}), true},
        {"and once more", frameOf(blue, {{205, 200, 10, 10, 8}}), false},
    };
    const struct {
        const char* name;
        const ZuXvfbServer* server;
    } servers[] = {{"MIT-SHM", &server}, {"XPutImage", &withoutShm}};
    for (const auto& s : servers) {
        SCOPED_TRACE(s.name);
        const ZuBackend* backend = connect(*s.server);
        ASSERT_NE(backend, nullptr);
        void* window = backend->createWindow("Zindrel", 10, 10, kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        backend->showWindow(window, true);
        ZuX11Probe probe(s.server->display().c_str());
        const uint64_t id = probe.findWindow("Zindrel");
        ASSERT_NE(id, 0u);
        void* closed = nullptr;
        // Every other frame is packed in bands, as when the device lends its threads.
        const ZuRowRunner bands = ZuReversedBands();
        bool banded = false;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            if (step.hideFirst) {
                backend->showWindow(window, false);
                backend->showWindow(window, true);
            }
            backend->present(window, step.frame.data(), kWidth * 3, 0, 0, kWidth, kHeight, banded ? &bands : nullptr);
            banded = !banded;
            // The exposure is answered once the events are pumped, as the program's message loop does.
            ASSERT_TRUE(ZuX11BackendSync());
            backend->pollClose(&closed);
            ASSERT_NO_FATAL_FAILURE(expectWindowShows(backend, window, probe, id, step.frame));
        }

        // A rectangle between whole frames lands on the image the window shows; the next whole frame takes it
        // away again.
        const std::vector<uint8_t> patch = patternFrame(9);
        backend->present(window, patch.data(), kWidth * 3, 300, 300, 50, 40, nullptr);
        const std::vector<uint8_t> after = frameOf(blue, {{206, 200, 10, 10, 8}});
        backend->present(window, after.data(), kWidth * 3, 0, 0, kWidth, kHeight, nullptr);
        ASSERT_NO_FATAL_FAILURE(expectWindowShows(backend, window, probe, id, after));
        backend->present(window, after.data(), kWidth * 3, 0, 0, kWidth, kHeight, nullptr);
        ASSERT_NO_FATAL_FAILURE(expectWindowShows(backend, window, probe, id, after));
        ZuX11BackendClose();
    }
}

TEST_F(X11Backend, HeldKeysAreSeenWhateverHasTheFocus) {
    const ZuBackend* backend = connect();
    ASSERT_NE(backend, nullptr);
    ZuX11Probe probe(server.display().c_str());
    if (!probe.setKey('W', false)) GTEST_SKIP() << "no XTEST on this machine";
    void* window = backend->createWindow("Zindrel", 0, 0, 1, 1);  // never mapped, so never focused
    ASSERT_NE(window, nullptr);
    const uint8_t pixel[3] = {0, 0, 0};

    EXPECT_FALSE(backend->keyDown('W'));
    ASSERT_TRUE(probe.setKey('W', true));
    backend->present(window, pixel, 3, 0, 0, 1, 1, nullptr);  // the keyboard is read as the frame goes out
    EXPECT_TRUE(backend->keyDown('W'));
    EXPECT_FALSE(backend->keyDown('S'));
    EXPECT_FALSE(backend->keyDown(0x07)) << "a code with no key";

    ASSERT_TRUE(probe.setKey('W', false));
    backend->present(window, pixel, 3, 0, 0, 1, 1, nullptr);
    EXPECT_FALSE(backend->keyDown('W'));

    // Without a present the snapshot still renews once it is older than a millisecond.
    ASSERT_TRUE(probe.setKey('W', true));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(backend->keyDown('W'));
    ASSERT_TRUE(probe.setKey('W', false));
}

TEST_F(X11Backend, DisplaysThatCannotServeAreRefusedWithAReason) {
    std::string error;
    EXPECT_EQ(ZuX11Backend(":65000", &error), nullptr);
    EXPECT_NE(error.find("cannot open display \":65000\""), std::string::npos) << error;

    ZuXvfbServer palette;
    std::string why;
    ASSERT_TRUE(palette.start(320, 200, 8, {}, &why)) << why;
    error.clear();
    EXPECT_EQ(ZuX11Backend(palette.display().c_str(), &error), nullptr);
    EXPECT_NE(error.find("TrueColor"), std::string::npos) << error;
}

TEST_F(X11Backend, AWindowDestroyedByAnotherClientIsClosedAndReportedWithoutAnErrorReport) {
    ZuXvfbServer withoutShm;
    std::string why;
    ASSERT_TRUE(withoutShm.start(1280, 1024, 24, {"-extension", "MIT-SHM"}, &why)) << why;
    const struct {
        const char* name;
        ZuXvfbServer* server;
    } servers[] = {{"MIT-SHM", &server}, {"XPutImage", &withoutShm}};
    const std::vector<uint8_t> first = patternFrame(1), second = patternFrame(2);
    for (const auto& s : servers) {
        SCOPED_TRACE(s.name);
        const ZuBackend* backend = connect(*s.server);
        ASSERT_NE(backend, nullptr);
        void* window = backend->createWindow("Zindrel", 0, 0, kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        backend->showWindow(window, true);
        backend->present(window, first.data(), kWidth * 3, 0, 0, kWidth, kHeight, nullptr);
        ASSERT_TRUE(ZuX11BackendSync());
        EXPECT_EQ(backend->failure(), nullptr);

        ZuX11Probe probe(s.server->display().c_str());
        const uint64_t id = probe.findWindow("Zindrel");
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(probe.destroyWindow(id));
        ZuX11Probe::Attributes gone;
        ASSERT_FALSE(probe.attributes(id, &gone)) << "the window is gone on the server";

        // Frames go on until the back end hears of it: no error report, no wait for an answer that never comes.
        void* closed = nullptr;
        bool asked = false;
        for (int i = 0; i < 2000 && !asked; ++i) {
            backend->present(window, second.data(), kWidth * 3, 0, 0, kWidth, kHeight, nullptr);
            asked = backend->pollClose(&closed);
            if (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(asked) << "the back end asks for the window to be closed";
        EXPECT_EQ(closed, window);
        ASSERT_NE(backend->failure(), nullptr);
        EXPECT_STREQ(backend->failure(), "the window was destroyed by another X client");
        std::vector<uint8_t> kept(first.size());
        ASSERT_TRUE(backend->readClient(window, kept.data(), kWidth * 3, kWidth, kHeight));
        EXPECT_EQ(firstDifference(kept, second), "") << "the last frame stays readable for the screenshot";
        backend->present(window, first.data(), kWidth * 3, 0, 0, kWidth, kHeight, nullptr);
        backend->destroyWindow(window);
        ASSERT_TRUE(ZuX11BackendSync()) << "errors for requests sent before the news are absorbed";

        // The connection serves new windows as before.
        void* next = backend->createWindow("Zindrel", 0, 0, kWidth, kHeight);
        ASSERT_NE(next, nullptr);
        backend->showWindow(next, true);
        backend->present(next, first.data(), kWidth * 3, 0, 0, kWidth, kHeight, nullptr);
        expectWindowShows(backend, next, probe, probe.findWindow("Zindrel"), first);
        ZuX11BackendClose();
    }
}

namespace {

const ZuBackend* doomedBackend = nullptr;
void* doomedWindow = nullptr;

// As the program's handler does: the last frame is read back from memory, without a call to the server.
int reportLoss(const char* reason) {
    std::vector<uint8_t> kept(size_t(kWidth) * kHeight * 3);
    const bool read = doomedBackend->readClient(doomedWindow, kept.data(), kWidth * 3, kWidth, kHeight);
    std::fprintf(stderr, "%s; last frame %s\n", reason, read && kept == patternFrame(1) ? "kept" : "lost");
    return 7;
}

}  // namespace

TEST_F(X11Backend, LosingTheServerEndsTheRunThroughThePlatformsHandler) {
    server.stop();  // the child below runs a server of its own
    EXPECT_EXIT(
        {
            ZuXvfbServer doomed;
            std::string why;
            if (!doomed.start(640, 480, 24, {}, &why)) std::_Exit(3);
            std::string error;
            doomedBackend = ZuX11Backend(doomed.display().c_str(), &error);
            if (!doomedBackend) std::_Exit(4);
            doomedWindow = doomedBackend->createWindow("Zindrel", 0, 0, kWidth, kHeight);
            doomedBackend->showWindow(doomedWindow, true);
            const std::vector<uint8_t> frame = patternFrame(1);
            doomedBackend->present(doomedWindow, frame.data(), kWidth * 3, 0, 0, kWidth, kHeight, nullptr);
            ZuX11BackendSync();
            ZuPlatformSetLostHandler(reportLoss);
            doomed.stop();
            for (int i = 0; i < 1000; ++i) {
                void* closed = nullptr;
                doomedBackend->pollClose(&closed);
                doomedBackend->present(doomedWindow, frame.data(), kWidth * 3, 0, 0, kWidth, kHeight, nullptr);
            }
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(7), "^lost the connection to the X server; last frame kept\n$");
}
