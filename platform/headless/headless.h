// Headless back end: its test controls, which stand in for the user, the window manager and the clock.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32.h"

// Back to the start: screen 1920 × 1080, no key held, ticks running from 1000, no failure or close
// pending, no present hook. Windows that exist are left alone.
void ZuHeadlessReset();
void ZuHeadlessSetScreenSize(int32_t width, int32_t height);

// A close request for the window, as its close button would send; it arrives as WM_CLOSE.
void ZuHeadlessRequestClose(HWND window);
void ZuHeadlessSetKey(int virtualKey, bool held);
// The tick counter reads ticks now and runs on from there, unless frozen.
void ZuHeadlessSetTicks(uint32_t ticks);
void ZuHeadlessFreezeTicks(bool frozen);
// The next window the back end is asked for cannot be made.
void ZuHeadlessFailNextWindow();
// Called after every present to any window, with user as given.
void ZuHeadlessSetPresentHook(void (*hook)(void* user), void* user);

// The client area's pixels, width × 3 bytes a row, blue-green-red; false for an unknown window.
bool ZuHeadlessClientPixels(HWND window, std::vector<uint8_t>* pixels, int32_t* width, int32_t* height);

struct ZuHeadlessPresentInfo {
    uint32_t count;  // presents to this window
    int32_t x, y, width, height;  // the last one's rectangle in the client area
};
bool ZuHeadlessLastPresent(HWND window, ZuHeadlessPresentInfo* info);

struct ZuHeadlessWindowInfo {
    bool visible;
    int32_t x, y;  // outer top-left corner as last set
    int32_t clientWidth, clientHeight;
    char title[64];
};
bool ZuHeadlessWindow(HWND window, ZuHeadlessWindowInfo* info);
// Windows the back end holds.
int32_t ZuHeadlessWindowCount();
