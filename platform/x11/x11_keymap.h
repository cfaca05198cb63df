// The keyboard's state from a query whose answer is not waited for: it is taken in whenever Xlib next
// reads from the server (the message pump does so every frame), so a frame never stops for a round trip.
#pragma once

#include <X11/Xlib.h>

// Sends a query of the keyboard's state. A query still out is waited for first, so that the answer
// always comes from the latest one.
void ZuX11SendKeymapQuery(Display* display);
// True while the answer of the query sent last has not been taken in.
bool ZuX11KeymapPending();
// Waits until the query sent last is answered; a query the server never answers is given up, and the
// state is then read with a plain round trip.
void ZuX11WaitKeymap(Display* display);
// The keyboard's state as the last answer gave it: 32 bytes, bit (code & 7) of byte (code >> 3) set while
// the key of that code is held.
const char* ZuX11KeymapKeys();
// Reads the state with a round trip, forgetting any query still out (the connection is about to close,
// or its answer is no longer wanted).
void ZuX11QueryKeymapNow(Display* display);

// Sends the requests Xlib holds, as XFlush does, without reading from the server afterwards (XFlush then
// reads whatever has come, which for a frame's puts is nothing yet: two reads that find nothing, every frame).
void ZuX11SendRequests(Display* display);
