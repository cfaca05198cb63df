// Headless back end: an in-memory screen whose windows keep the pixels presented to them.
#include "platform/headless/headless.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>

#include "platform/backend.h"
#include "platform/client_rows.h"
#include "platform/row_copy.h"

namespace {

struct HeadlessWindow {
    std::string title;
    int32_t x, y;
    bool visible;
    ZuClientRows client;
    // Every pixel of row r outside changed[r] equals ref (blue, green, red): a whole frame is copied only
    // where it can differ from the one before. Resizing counts every column as changed.
    std::vector<ZuRowSpan> changed;
    uint8_t ref[3] = {0, 0, 0};
    ZuHeadlessPresentInfo lastPresent;
};

// The frame our window system draws around a client area: a border and a caption above.
constexpr int32_t kFrameSide = 8;
constexpr int32_t kFrameTop = 31;

using Clock = std::chrono::steady_clock;

// Owns the windows: createWindow releases each one into this set and destroyWindow deletes it.
std::set<HeadlessWindow*> liveWindows;
// Native handles, oldest request first.
std::deque<void*> closeRequests;
int32_t screenWidth = 1920;
int32_t screenHeight = 1080;
bool keys[256] = {};
bool failNext = false;
// The tick count at tickStart, or the reading itself while the clock is frozen.
uint32_t tickBase = 1000;
Clock::time_point tickStart = Clock::now();
bool ticksFrozen = false;
void (*presentHook)(void*) = nullptr;
void* presentUser = nullptr;

// The pointer is only compared with the set's members, never followed, so a null or already
// destroyed handle gives null.
HeadlessWindow* live(void* native) {
    auto* window = static_cast<HeadlessWindow*>(native);
    return liveWindows.count(window) ? window : nullptr;
}

HeadlessWindow* windowOf(HWND hwnd) { return live(ZuPlatformNativeWindow(hwnd)); }

void resizePixels(HeadlessWindow* window, int32_t width, int32_t height) {
    window->client.resize(width, height);
    // Sized from the client height after the resize, because presents index this list by row. A
    // span over the full width claims nothing about ref, so ref may stay as it was.
    window->changed.assign(size_t(window->client.height), ZuRowSpan{0, window->client.width});
}

void screenSize(int32_t* width, int32_t* height) {
    *width = screenWidth;
    *height = screenHeight;
}

void frameSize(void*, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    *left = kFrameSide;
    *top = kFrameTop;
    *right = kFrameSide;
    *bottom = kFrameSide;
}

void* createWindow(const char* title, int32_t x, int32_t y, int32_t clientWidth, int32_t clientHeight) {
    // One-shot: the flag is cleared here, so the creation after the failed one works again.
    if (failNext) {
        failNext = false;
        return nullptr;
    }
    auto window = std::make_unique<HeadlessWindow>();
    window->title = title ? title : "";
    window->x = x;
    window->y = y;
    window->visible = false;
    window->lastPresent = ZuHeadlessPresentInfo{0, 0, 0, 0, 0};
    resizePixels(window.get(), std::max(0, clientWidth), std::max(0, clientHeight));
    // Inserted while the unique_ptr still owns the window, so a throwing insert does not leak it.
    liveWindows.insert(window.get());
    return window.release();
}

void destroyWindow(void* native) {
    HeadlessWindow* window = live(native);
    if (!window) return;
    liveWindows.erase(window);
    // Drops every request for this window, which may be queued more than once; otherwise pollClose
    // would hand out a freed pointer.
    closeRequests.erase(std::remove(closeRequests.begin(), closeRequests.end(), native), closeRequests.end());
    delete window;
}

void showWindow(void* native, bool show) {
    if (HeadlessWindow* window = live(native)) window->visible = show;
}

void setClientSize(void* native, int32_t width, int32_t height) {
    if (HeadlessWindow* window = live(native)) resizePixels(window, std::max(0, width), std::max(0, height));
}

void moveWindow(void* native, int32_t x, int32_t y) {
    if (HeadlessWindow* window = live(native)) {
        window->x = x;
        window->y = y;
    }
}

bool pollClose(void** native) {
    if (closeRequests.empty()) return false;
    *native = closeRequests.front();
    closeRequests.pop_front();
    return true;
}

bool keyDown(int32_t virtualKey) { return virtualKey >= 0 && virtualKey < 256 && keys[virtualKey]; }

// A whole frame's rows copied over the window's, band by band: what each band needs.
struct WholeFrame {
    HeadlessWindow* window;
    const uint8_t* pixels;
    int32_t pitch;
    int32_t width;
    bool sameRef;
    ZuRowCopyPath path;
};

// Runs once per band, possibly on several threads. Each call writes only the pixels and spans of
// its own rows, and ref is only read.
void copyWholeRows(void* context, int32_t first, int32_t end) {
    const WholeFrame& f = *static_cast<const WholeFrame*>(context);
    HeadlessWindow* window = f.window;
    for (int32_t row = first; row < end; ++row) {
        ZuRowSpan& changed = window->changed[size_t(row)];
        // With an unchanged ref, columns outside the old span already hold it: in a row 640 wide
        // with span 100 to 200, the other 540 columns need a write only where the new frame
        // differs from ref. With a new ref nothing is known about the old pixels, so the full
        // width counts.
        const ZuRowSpan keep = f.sameRef ? changed : ZuRowSpan{0, f.width};
        changed = ZuCopyRowOver(f.pixels + int64_t(row) * f.pitch, &window->client.pixels[size_t(row) * size_t(f.width) * 3],
                                f.width, window->ref, keep, f.path);
    }
}

void present(void* native, const uint8_t* pixels, int32_t pitch, int32_t x, int32_t y, int32_t width,
             int32_t height, const ZuRowRunner* runner) {
    HeadlessWindow* window = live(native);
    if (!window || !pixels || width <= 0 || height <= 0) return;
    // Records the rectangle as asked for, before clipping, so a present that lies wholly outside
    // the client area still counts.
    window->lastPresent = ZuHeadlessPresentInfo{window->lastPresent.count + 1, x, y, width, height};
    ZuClientRows& client = window->client;
    if (x == 0 && y == 0 && width == client.width && height == client.height) {
        // A whole frame, with the bottom-right pixel as the value most of it is expected to hold.
        const uint8_t* last = pixels + int64_t(height - 1) * pitch + int64_t(width - 1) * 3;
        // Must be compared before ref is overwritten on the next line; afterwards the two would
        // always match and stale spans would be trusted.
        const bool sameRef = std::memcmp(last, window->ref, 3) == 0;
        std::memcpy(window->ref, last, 3);
        // Lives on this stack, so the bands must be finished when ZuRunRows returns.
        WholeFrame frame{window, pixels, pitch, width, sameRef, ZuRowCopyFastest()};
        ZuRunRows(runner, height, copyWholeRows, &frame);
    } else {
        // Clipped again here: the back end trusts nobody with its pixels.
        int32_t left, top, right, bottom;
        if (client.copyIn(pixels, pitch, x, y, width, height, &left, &top, &right, &bottom)) {
            for (int32_t row = top; row < bottom; ++row) {
                ZuRowSpan& changed = window->changed[size_t(row)];
                // ref stays the same here, so the old span must remain covered. A row has one
                // span, so 10 to 20 joined with 50 to 60 takes in the gap as well.
                changed = ZuRowSpanUnion(changed, ZuRowSpan{left, right});
            }
        }
    }
    // Called after the pixels and lastPresent are updated, but not for presents rejected at the
    // top.
    if (presentHook) presentHook(presentUser);
}

bool readClient(void* native, uint8_t* pixels, int32_t pitch, int32_t width, int32_t height) {
    HeadlessWindow* window = live(native);
    return window && window->client.copyOut(pixels, pitch, width, height);
}

uint32_t ticks() {
    if (ticksFrozen) return tickBase;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - tickStart).count();
    // For example, base 1000 and 250 ms elapsed give 1250; base 4294967290 and 10 ms give 4.
    return tickBase + uint32_t(uint64_t(elapsed));  // wraps at 2^32 like the desktop counter
}

// Nothing can arrive from outside a headless screen while the program waits.
bool waitEvents(uint32_t) { return false; }

// Entries are matched by position, so their order must follow the fields of ZuBackend.
const ZuBackend headlessBackend{"headless", screenSize, frameSize, createWindow, destroyWindow, showWindow,
                                setClientSize, pollClose, keyDown, present, readClient, ticks, waitEvents,
                                moveWindow, nullptr, true};

}  // namespace

const ZuBackend* ZuHeadlessBackend() { return &headlessBackend; }

// Restores the shared settings but leaves live windows and their pixels in place.
void ZuHeadlessReset() {
    screenWidth = 1920;
    screenHeight = 1080;
    std::fill(std::begin(keys), std::end(keys), false);
    failNext = false;
    closeRequests.clear();
    tickBase = 1000;
    tickStart = Clock::now();
    ticksFrozen = false;
    presentHook = nullptr;
    presentUser = nullptr;
}

void ZuHeadlessSetScreenSize(int32_t width, int32_t height) {
    screenWidth = std::max(0, width);
    screenHeight = std::max(0, height);
}

// Each call queues another request, even for a window already waiting; a handle without a live
// window is ignored.
void ZuHeadlessRequestClose(HWND hwnd) {
    if (HeadlessWindow* window = windowOf(hwnd)) closeRequests.push_back(window);
}

void ZuHeadlessSetKey(int virtualKey, bool held) {
    if (virtualKey >= 0 && virtualKey < 256) keys[virtualKey] = held;
}

// Also works while frozen: the reading becomes value and stays there until the clock is released.
void ZuHeadlessSetTicks(uint32_t value) {
    tickBase = value;
    tickStart = Clock::now();
}

void ZuHeadlessFreezeTicks(bool frozen) {
    // Releasing a running clock again would restart tickStart and lose the time elapsed since,
    // making ticks jump back.
    if (frozen == ticksFrozen) return;
    if (frozen) {
        // Read before ticksFrozen is set, since ticks() then returns tickBase alone. Frozen 500 ms
        // after a base of 1000, the clock holds 1500 and later resumes from there.
        tickBase = ticks();
    } else {
        tickStart = Clock::now();
    }
    ticksFrozen = frozen;
}

void ZuHeadlessFailNextWindow() { failNext = true; }

// Holds one hook at a time; null turns it off.
void ZuHeadlessSetPresentHook(void (*hook)(void*), void* user) {
    presentHook = hook;
    presentUser = user;
}

// Hands out a copy, three bytes per pixel with no row padding: at width 3, row 1 starts at byte 9.
// Each output may be null.
bool ZuHeadlessClientPixels(HWND hwnd, std::vector<uint8_t>* pixels, int32_t* width, int32_t* height) {
    HeadlessWindow* window = windowOf(hwnd);
    if (!window) return false;
    if (pixels) *pixels = window->client.pixels;
    if (width) *width = window->client.width;
    if (height) *height = window->client.height;
    return true;
}

bool ZuHeadlessLastPresent(HWND hwnd, ZuHeadlessPresentInfo* info) {
    HeadlessWindow* window = windowOf(hwnd);
    if (!window || !info) return false;
    *info = window->lastPresent;
    return true;
}

bool ZuHeadlessWindow(HWND hwnd, ZuHeadlessWindowInfo* info) {
    HeadlessWindow* window = windowOf(hwnd);
    if (!window || !info) return false;
    info->visible = window->visible;
    info->x = window->x;
    info->y = window->y;
    info->clientWidth = window->client.width;
    info->clientHeight = window->client.height;
    std::memset(info->title, 0, sizeof info->title);
    // Copies at most one byte less than the array holds, so the zero fill above leaves a
    // terminator even when a long title is cut.
    std::strncpy(info->title, window->title.c_str(), sizeof info->title - 1);
    return true;
}

// Hidden windows count too, until they are destroyed.
int32_t ZuHeadlessWindowCount() { return int32_t(liveWindows.size()); }
