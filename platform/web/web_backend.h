// Browser back end: the window is the page's canvas, keys come from the page's keyboard events, and the
// program returns to the browser's event loop once a frame.
#pragma once

#include <cstdint>

#include "platform/backend.h"

// The back end for a program compiled to WebAssembly and run in a page that holds a canvas with the id
// "zindrel-canvas". Every window shows in that canvas, which takes the size of the last one made; the page's
// title becomes the window's.
const ZuBackend* ZuWebBackend();

// Puts width × height rows of blue-green-red pixels (width × 3 bytes a row) into the src of the page's
// element with the given id (an img), as a PNG data address.
void ZuWebPutImage(const char* elementId, const uint8_t* pixels, int32_t width, int32_t height);

// The session's pause (ZuSessionSetPause) for the page: returns to the browser's event loop, for the given
// microseconds or, for 0, one turn of it, so that the page stays live while the program's loop runs.
void ZuWebPause(uint32_t microseconds);
