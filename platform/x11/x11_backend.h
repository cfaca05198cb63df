// The X11 back end: a real window through Xlib.
#pragma once

#include <string>

#include "platform/backend.h"

// Connects to the display (null: $DISPLAY) and returns the X11 back end, or null with the reason in *error
// (when not null) when no display can be opened. A server that accepts the connection but does not answer
// within a few seconds counts as no display, so start-up never hangs on a stopped or wedged server.
const ZuBackend* ZuX11Backend(const char* displayName, std::string* error);

// Destroys any windows still open and closes the connection; the back end answers nothing until the next
// ZuX11Backend call.
void ZuX11BackendClose();

// Waits until the X server has handled every request the back end has made; false when not connected.
// For tests that look at the window through a connection of their own.
bool ZuX11BackendSync();

// True when frames reach the server through shared memory, false when they travel in the request stream.
bool ZuX11BackendUsesSharedMemory();
