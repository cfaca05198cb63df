// The demo on a headless window as the program would run it, with the clock and the keys held by the test.
#include "support/demo_harness.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/session.h"
#include "platform/win32.h"
#include "support/test_threads.h"

namespace {

// Runs the demo against a copy of a back end in which the clock, the key state and the present
// call are replaced by functions here. Those functions take no harness argument, so what they
// share is kept in these file-level variables, and two harnesses alive at once would overwrite
// each other's. The constructor installs the copy before it makes the window, and the destructor
// puts the earlier back end back last. Each step handles input, then renders; whole frames
// presented on the way are kept in lastPresent.
ZuBackend wrapped;
const ZuBackend* base = nullptr;
const ZuBackend* previous = nullptr;
uint32_t heldTicks = 1000;
std::vector<int> heldKeys;
std::vector<int> polled;
std::vector<uint8_t> lastPresent;
ZuFrameSize frameSize;

uint32_t stillTicks() { return heldTicks; }

// Every query is noted, held or not, so a test can see which keys were asked about and in what
// order.
bool testKeyDown(int32_t virtualKey) {
    polled.push_back(virtualKey);
    return std::find(heldKeys.begin(), heldKeys.end(), virtualKey) != heldKeys.end();
}

void keepPresent(void* native, const uint8_t* pixels, int32_t pitch, int32_t x, int32_t y, int32_t width,
                 int32_t height, const ZuRowRunner* rows) {
    if (rows && rows->settle) rows->settle(rows->self, 0, INT32_MAX);  // the rows are read here, outside the runner
    // Only a present that covers the full frame from the origin replaces the kept copy; a partial
    // one leaves it alone and is still forwarded.
    if (pixels && x == 0 && y == 0 && width == frameSize.width && height == frameSize.height) {
        const size_t rowBytes = size_t(width) * 3;
        lastPresent.resize(rowBytes * size_t(height));
        for (int32_t row = 0; row < height; ++row) {
            std::memcpy(&lastPresent[size_t(row) * rowBytes], pixels + int64_t(row) * pitch, rowBytes);
        }
    }
    base->present(native, pixels, pitch, x, y, width, height, rows);
}

LRESULT CALLBACK harnessProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

const char16_t kClassName[] = u"Zindrel";

}  // namespace

ZuDemoHarness::ZuDemoHarness(const ZuBackend* backend, ZuFrameSize size) {
    frameSize = size;
    base = backend ? backend : ZuHeadlessBackend();
    // Entries not replaced below keep going straight to base, which must stay valid as long as the
    // harness lives.
    wrapped = *base;
    wrapped.ticks = stillTicks;
    wrapped.keyDown = testKeyDown;
    wrapped.present = keepPresent;
    previous = ZuPlatformBackend();
    ZuPlatformUseBackend(&wrapped);
    // These variables outlive a harness, so each new one starts them afresh.
    heldTicks = 1000;
    heldKeys.clear();
    polled.clear();
    lastPresent.clear();

    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = harnessProc;
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);
    window = CreateWindowExW(0, kClassName, kClassName, WS_OVERLAPPEDWINDOW, 0, 0, size.width, size.height, nullptr,
                             nullptr, nullptr, nullptr);
    if (window) {
        ShowWindow(window, SW_SHOW);
        // The client area becomes exactly the frame size, as the program fits it.
        RECT client{}, outer{};
        GetClientRect(window, &client);
        GetWindowRect(window, &outer);
        // Outer minus client is the border, to which the wanted size is added: an outer width of
        // 640 with a client width of 624 gives 16 + 640 = 656.
        SetWindowPos(window, nullptr, 0, 0, (outer.right - outer.left) - (client.right - client.left) + size.width,
                     (outer.bottom - outer.top) - (client.bottom - client.top) + size.height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    inBuildFolder = chdir(ZU_BINARY_DIR) == 0;  // where the build writes the texture
    demo = std::make_unique<ZuDemoApp>();
    ZuSessionSetThreads(ZuTestThreads());
    ZuSessionSetFrameSize(size);
    demo->setUp(window);
}

ZuDemoHarness::~ZuDemoHarness() {
    ZuSessionSetFrameSize(ZuFrameSize());
    // The demo goes before the window it was set up on, and the window before its class, which
    // cannot be unregistered while a window of it exists.
    demo.reset();
    if (window) DestroyWindow(window);
    UnregisterClassW(kClassName, nullptr);
    ZuPlatformUseBackend(previous);
}

void ZuDemoHarness::setTicks(uint32_t ticks) { heldTicks = ticks; }

void ZuDemoHarness::holdKeys(std::initializer_list<int> keys) { heldKeys.assign(keys.begin(), keys.end()); }

// Queries then bypass testKeyDown, so polledKeys gathers nothing more until a new harness is made.
void ZuDemoHarness::useBackendKeys() { wrapped.keyDown = base->keyDown; }

std::vector<int> ZuDemoHarness::polledKeys() {
    std::vector<int> keys;
    keys.swap(polled);
    return keys;
}

ZuFrameView ZuDemoHarness::frame() const {
    const ZuDevice* device = demo->device;
    return ZuFrameView{device->colorBits, device->pitch, device->depth16, device->width, device->height};
}

const std::vector<uint8_t>& ZuDemoHarness::presented() { return lastPresent; }

void ZuDemoHarness::step() {
    demo->handleInput();
    demo->renderFrame();
}
