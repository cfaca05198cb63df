// Platform layer: the frame limit and pacing of a run, its frame count and the last window image.
#include "platform/session.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/win32.h"

namespace {

using Clock = std::chrono::steady_clock;

uint32_t frameLimit = 0;
uint32_t maxFps = 0;
bool captureOnClose = false;
uint32_t threadCount = 1;
ZuSessionPause pauseHook = nullptr;
ZuFrameSize frameSize;
uint32_t frames = 0;
Clock::time_point startTime = Clock::now();
bool frameStarted = false;
Clock::time_point firstFrameStart = startTime;  // when the first frame began, or the start until then
Clock::time_point lastFrameTime = startTime;
Clock::time_point nextFrameDue = startTime;
bool haveImage = false;
ZuImage image;

}  // namespace

void ZuSessionStart() {
    frames = 0;
    startTime = Clock::now();
    frameStarted = false;
    firstFrameStart = startTime;
    lastFrameTime = startTime;
    nextFrameDue = startTime;
    haveImage = false;
    image = ZuImage();
}

void ZuSessionSetFrameLimit(uint32_t limit) { frameLimit = limit; }

void ZuSessionSetMaxFps(uint32_t framesPerSecond) { maxFps = framesPerSecond; }

void ZuSessionSetCapture(bool capture) { captureOnClose = capture; }

void ZuSessionSetThreads(uint32_t count) { threadCount = count; }

uint32_t ZuSessionThreads() { return threadCount; }

void ZuSessionSetFrameSize(ZuFrameSize size) { frameSize = size; }

ZuFrameSize ZuSessionFrameSize() { return frameSize; }

uint32_t ZuSessionFrames() { return frames; }

double ZuSessionSeconds() {
    if (frames == 0) return 0.0;
    return std::chrono::duration<double>(lastFrameTime - firstFrameStart).count();
}

void ZuSessionFrameStarting() {
    if (frameStarted || frames > 0) return;
    frameStarted = true;
    firstFrameStart = Clock::now();
    nextFrameDue = firstFrameStart;
}

bool ZuSessionCapturedImage(ZuImage* out) {
    if (!haveImage || !out) return false;
    *out = image;
    return true;
}

void ZuSessionSetPause(ZuSessionPause pause) { pauseHook = pause; }

void ZuSessionFramePresented(HWND window) {
    uint32_t wait = 0;  // microseconds, for the pause hook
    if (maxFps > 0) {
        // Each frame ends one period after the previous one ended (the first, one period after it began), or
        // now if that has passed; a frame shown early waits out its period, so N frames take N periods.
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / maxFps));
        const auto now = Clock::now();
        const auto due = (frames == 0 ? firstFrameStart : nextFrameDue) + period;
        if (now < due && pauseHook) {
            const auto ahead = std::chrono::duration_cast<std::chrono::microseconds>(due - now).count();
            wait = uint32_t(std::min<int64_t>(ahead, INT32_MAX));
        } else if (now < due) {
            std::this_thread::sleep_until(due);
        }
        nextFrameDue = std::max(now, due);
    }
    if (pauseHook) pauseHook(wait);
    if (frames < UINT32_MAX) ++frames;
    lastFrameTime = Clock::now();
    if (frameLimit > 0 && frames == frameLimit) PostMessageW(window, WM_CLOSE, 0, 0);
}

bool ZuSessionCaptureWanted() { return captureOnClose; }

void ZuSessionKeepImage(ZuImage kept) {
    image = std::move(kept);
    haveImage = true;
}
