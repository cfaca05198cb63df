// The X11 back end: a real window through Xlib.
#pragma once

#include <cstddef>

#include "platform/backend.h"

// Connects to the display (null: $DISPLAY) and returns the X11 back end, or null with the reason written
// into error when no display can be opened.
const ZuBackend* ZuX11Backend(const char* displayName, char* error, size_t errorSize);
