// Application shell end to end: WinMain on the headless back end, from registration to exit code.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/win_class.h"
#include "platform/session.h"
#include "platform/win32.h"
#include "support/headless_fixture.h"

namespace {

using App = ZuHeadlessTest;

// The address of a static gives a handle that is not null and stays the same from call to call.
HINSTANCE testInstance() {
    static int tag;
    return reinterpret_cast<HINSTANCE>(&tag);
}

// Presses the close button during the third present, as a user would between frames.
void closeDuringThirdFrame(void*) {
    // During the third present two frames have been counted, so the sum is 3 then. The window is
    // checked before its hwnd is read.
    if (ZuSessionFrames() + 1 == 3 && currentWindow) ZuHeadlessRequestClose(currentWindow->hwnd);
}

std::vector<uint32_t> pauses;
void recordPause(uint32_t microseconds) { pauses.push_back(microseconds); }

}  // namespace

TEST_F(App, WinMainRunsToTheFrameLimitAndLeavesTheLastFrameOnTheWindow) {
    // WinMain returns only when the whole run is over, so the limit and the capture must be set
    // before the call.
    ZuSessionSetFrameLimit(30);
    ZuSessionSetCapture(true);
    EXPECT_EQ(WinMain(testInstance(), nullptr, nullptr, SW_SHOW), 0);
    EXPECT_EQ(ZuSessionFrames(), 30u);

    ZuImage image;
    ASSERT_TRUE(ZuSessionCapturedImage(&image));
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    // A row is 640 × 3 = 1920 bytes, and the six characters of the text take 8 columns each, 16
    // rows high.
    EXPECT_EQ(ZuShadeRows(image.pixels, 1920, 0, 0, 8 * 6, 16), ZuTextShadeRows(u"FPS : ")) << "overlay at top-left";
    // The last pixel of the image, row 479 and column 639, far from the overlay; its blue byte
    // comes first.
    const uint8_t* corner = &image.pixels[(479 * 640 + 639) * 3];
    EXPECT_EQ((std::vector<int>{corner[0], corner[1], corner[2]}), (std::vector<int>{0xFF, 0, 0})) << "clear blue";

    EXPECT_EQ(ZuHeadlessWindowCount(), 0) << "the window was destroyed";
    EXPECT_EQ(currentWindow, nullptr) << "the window object was deleted";
    WNDCLASSW again{};
    again.lpfnWndProc = DefWindowProcW;
    again.lpszClassName = u"Zindrel";
    // Registering a name that is still taken returns 0, so success here shows that WinMain
    // released it.
    EXPECT_NE(RegisterClassW(&again), 0) << "the class was unregistered";
    UnregisterClassW(u"Zindrel", nullptr);
    ZuSessionSetFrameLimit(0);
    ZuSessionSetCapture(false);
}

TEST_F(App, WinMainReturnsZeroWhenTheWindowIsClosedBetweenFrames) {
    ZuHeadlessSetPresentHook(closeDuringThirdFrame, nullptr);
    EXPECT_EQ(WinMain(testInstance(), nullptr, nullptr, SW_SHOW), 0);
    // The close comes during the third present, and that frame still counts.
    EXPECT_EQ(ZuSessionFrames(), 3u) << "no frame after the close";
    EXPECT_EQ(ZuHeadlessWindowCount(), 0);
}

TEST_F(App, WinMainReturnsZeroAndDrawsNothingWhenTheWindowCannotBeMade) {
    ZuHeadlessFailNextWindow();
    // The exit code is 0 here as after a normal run, so the frame count is what tells the two
    // apart.
    EXPECT_EQ(WinMain(testInstance(), nullptr, nullptr, SW_SHOW), 0);
    EXPECT_EQ(ZuSessionFrames(), 0u);
    EXPECT_EQ(currentWindow, nullptr);
}

TEST_F(App, ThePauseComesOnceAFrameAndTakesTheRateLimitsWaitInPlaceOfTheSleep) {
    ZuSessionSetPause(recordPause);
    ZuSessionSetFrameLimit(3);
    pauses.clear();
    EXPECT_EQ(WinMain(testInstance(), nullptr, nullptr, SW_SHOW), 0);
    EXPECT_EQ(pauses, std::vector<uint32_t>(3, 0)) << "no limit: one turn of the event loop a frame";

    // One frame a second: sleeping through the waits would take three seconds.
    ZuSessionSetMaxFps(1);
    ZuSessionStart();
    ZuDrainMessages();  // the first run's quit message
    pauses.clear();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WinMain(testInstance(), nullptr, nullptr, SW_SHOW), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    ASSERT_EQ(pauses.size(), 3u);
    for (size_t k = 0; k < pauses.size(); ++k) {
        // Frame k is due k + 1 seconds after the first began; the pause was not taken, so no time passed.
        EXPECT_GT(pauses[k], uint32_t(k) * 1000000u) << "frame " << k;
        EXPECT_LE(pauses[k], uint32_t(k + 1) * 1000000u) << "frame " << k;
    }
    ZuSessionSetPause(nullptr);
    ZuSessionSetMaxFps(0);
    ZuSessionSetFrameLimit(0);
}
