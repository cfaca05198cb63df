// Windows: the one desktop call the platform stands between. A copy to a window's client area is a presented
// frame, which the session counts, paces and keeps for the screenshot; win32.h routes the renderer's BitBlt
// through here.
// Included by platform/win32.h after the system's headers.
#pragma once

// BitBlt itself; when the target is a window's device context, the copy is also a presented frame.
BOOL ZuPresentBitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                     DWORD rop);

// While watching, the last frame presented to a window is kept as the session's image when that window is
// destroyed (if the session wants one). Start and stop on the thread that owns the windows.
void ZuPresentWatchStart();
void ZuPresentWatchStop();
// Whether a window of the watching thread was shown since the watch started; stays known after the stop.
bool ZuPresentWindowShown();

// The renderer's present goes through here (the build defines ZU_PRESENT_DOOR for it); code built on the
// installed headers keeps the system's own BitBlt.
#ifdef ZU_PRESENT_DOOR
#define BitBlt ZuPresentBitBlt
#endif
