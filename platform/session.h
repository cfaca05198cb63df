// Platform layer: the run as the process entry drives it: frame limit, pacing, frame count, last image.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32.h"

// Starts a run: counts and the kept image are cleared, the clock starts, limits are left as they are.
void ZuSessionStart();
// After the given number of frames reach a window, a close request is posted to it as a window manager
// would; 0 means no limit.
void ZuSessionSetFrameLimit(uint32_t frames);
// Frames are presented no faster than this many a second; 0 leaves them unthrottled.
void ZuSessionSetMaxFps(uint32_t framesPerSecond);
// Keep the client area of a window when it is destroyed.
void ZuSessionSetCapture(bool capture);
// The thread count the run's devices draw on (0: one per processor); 1 unless set.
void ZuSessionSetThreads(uint32_t count);
uint32_t ZuSessionThreads();
// Called once for every frame that reached a window, with the microseconds the frame-rate limit asks to wait
// before the next one (0 without a limit), in place of the session's own sleep: an entry whose program must
// not block its window system (a web page's) returns to that system's event loop here. Null (the start):
// the session sleeps through the wait itself.
using ZuSessionPause = void (*)(uint32_t microseconds);
void ZuSessionSetPause(ZuSessionPause pause);

// The size of the run's frame in pixels: the client area of the program's window and its device.
struct ZuFrameSize {
    int32_t width = 640;
    int32_t height = 480;
};
// 640 × 480 unless set.
void ZuSessionSetFrameSize(ZuFrameSize size);
ZuFrameSize ZuSessionFrameSize();

// Frames presented to windows since the start.
uint32_t ZuSessionFrames();
// Seconds the frames took: from the start of the first frame (the start of the run when no frame said it
// began) to the end of the last one, a frame held back by the rate limit ending with its period; 0 before
// the first frame. The frames over these seconds is the run's frame rate.
double ZuSessionSeconds();

// The client area kept at the last window destruction, width × 3 bytes a row, blue-green-red.
struct ZuImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};
// False when no window was destroyed with capture on since the start.
bool ZuSessionCapturedImage(ZuImage* image);

// A frame begins: the first call of a run marks the start the frame rate is measured from.
void ZuSessionFrameStarting();

// Below: for the platform's own drawing and window code, whichever desktop calls it stands on.
// A frame reached the window's client area: counts it, waits as the frame rate limit asks, and posts a close
// request to the window when the frame limit is reached.
void ZuSessionFramePresented(HWND window);
// Whether the client area of a window that is going should be kept.
bool ZuSessionCaptureWanted();
// Keeps the client area of a window that is going, as the last image.
void ZuSessionKeepImage(ZuImage image);
