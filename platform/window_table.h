// Window records shared by the window, drawing and session code of the platform layer.
#pragma once

#include <cstdint>

#include "platform/backend.h"
#include "platform/win32.h"

struct ZuWindowRecord {
    HWND handle;
    WNDPROC procedure;
    void* native;          // the back end's window
    int32_t x;             // outer top-left corner on the screen
    int32_t y;
    int32_t clientWidth;
    int32_t clientHeight;
    bool visible;
    bool needsPaint;
    bool destroying;       // inside DestroyWindow: messages are still sent, no longer posted
};

namespace zu {

// The record of a window that exists (destroying included), or null for null and unknown handles.
ZuWindowRecord* findWindow(HWND window);

// The back end in use, never null.
const ZuBackend* activeBackend();

}  // namespace zu

using namespace zu;
