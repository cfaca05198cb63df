// The one door below platform/: a record of functions that a back end (headless, X11) fills in.
// The window, message and drawing calls of win32.h are built on it; nothing above platform/ includes it.
#pragma once

#include <cstdint>

#include "platform/row_runner.h"

struct ZuBackend {
    const char* name;  // "headless", "x11" or "web"

    // Screen size in pixels.
    void (*screenSize)(int32_t* width, int32_t* height);
    // Thickness of the frame the window system adds around a client area: left, top (caption included),
    // right, bottom. native may be null (the sizes a new window will get).
    void (*frameSize)(void* native, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);

    // A window whose client area has the given size and whose outer top-left corner is at (x, y).
    // Returns the back end's handle, or null when the window cannot be made.
    void* (*createWindow)(const char* titleUtf8, int32_t x, int32_t y, int32_t clientWidth, int32_t clientHeight);
    void (*destroyWindow)(void* native);
    void (*showWindow)(void* native, bool show);
    void (*setClientSize)(void* native, int32_t clientWidth, int32_t clientHeight);

    // Pumps the window system without blocking; returns true and the window when a close was requested.
    bool (*pollClose)(void** native);
    // True while the key with this virtual-key code is held, whatever window has the focus.
    bool (*keyDown)(int32_t virtualKey);
    // Copies 24-bit blue-green-red pixels to the client area at (x, y). The back end may share the rows'
    // work out through rows (null: all on the calling thread); the pixels are read only until it returns.
    void (*present)(void* native, const uint8_t* pixels, int32_t pitch, int32_t x, int32_t y, int32_t width,
                    int32_t height, const ZuRowRunner* rows);
    // Reads the client area back as 24-bit blue-green-red rows of the given pitch; false if it cannot.
    bool (*readClient)(void* native, uint8_t* pixels, int32_t pitch, int32_t width, int32_t height);
    // Milliseconds from an arbitrary start, wrapping at 2^32.
    uint32_t (*ticks)();

    // Members below may be left null.
    // Blocks until the window system may have news or the timeout passes; false when nothing can ever
    // arrive (headless). Null: the platform polls pollClose every millisecond.
    bool (*waitEvents)(uint32_t timeoutMilliseconds);
    // Moves the outer top-left corner of the window to (x, y). Null: windows stay where they were made.
    void (*moveWindow)(void* native, int32_t x, int32_t y);
    // Why windows were lost without a close request (one destroyed by another program), or null when none
    // was. Such a window is reported by pollClose as if its close had been requested. Null: never.
    const char* (*failure)();
    // True when present, sending a whole frame (x and y 0, width and height the client area's) with a
    // runner, reads the pixels only in the jobs it hands to rows, each row in its band's job (a value read
    // before as a hint, which changes no pixel sent, may be the earlier frame's): the platform then lets the
    // runner finish the rows band by band. False: they are settled before present reads them.
    bool wholePresentThroughRows = false;
};

// Chooses the back end for the calls of win32.h; before any call it is the headless one.
void ZuPlatformUseBackend(const ZuBackend* backend);
const ZuBackend* ZuPlatformBackend();

const ZuBackend* ZuHeadlessBackend();

// A back end whose window system has gone for good calls ZuPlatformLost with the reason, from wherever it
// noticed: the handler the process entry set runs (no window call may be made in it) and the process ends
// with the code it returns, or with 1 and the reason on the standard error stream when no handler is set.
using ZuLostHandler = int (*)(const char* reason);
void ZuPlatformSetLostHandler(ZuLostHandler handler);
[[noreturn]] void ZuPlatformLost(const char* reason);
// For a lost handler: the session keeps the last frame of each window still open (when it keeps images),
// read back from the back end's memory without a call to the window system.
void ZuPlatformKeepWindowImages();

// The back end's handle of a live window, or null.
struct ZuWindowObject;
void* ZuPlatformNativeWindow(ZuWindowObject* window);
