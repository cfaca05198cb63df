// Browser back end: windows kept in memory and shown in the page's canvas, keys from keyboard events, the
// clock and the pause from the browser.
#include "platform/web/web_backend.h"

#include <emscripten.h>

#include <memory>
#include <set>

#include "platform/client_rows.h"

namespace {

struct WebWindow {
    ZuClientRows client;
};

std::set<WebWindow*> liveWindows;
WebWindow* shown = nullptr;  // the window the canvas shows
uint8_t keys[256] = {};      // written by the page's key handlers: 1 while held
uint32_t presents = 0;       // presents to the shown window; the page redraws the canvas when it changes

WebWindow* live(void* native) {
    auto* window = static_cast<WebWindow*>(native);
    return liveWindows.count(window) ? window : nullptr;
}

// The page's side, made once: the key handlers, the conversion of blue-green-red rows into an image, and the
// canvas's redraw from the shown window's rows, at most once a display frame (a requestAnimationFrame loop),
// whatever the program's frame rate. Keys are the virtual-key codes of the desktop: letters and digits as
// their upper-case characters, arrows, space, Enter and Escape; every key is let go when the page loses the
// focus.
EM_JS(void, zuWebStartPage, (uint8_t* keyTable), {
    if (Module.zuPage) return;
    var page = Module.zuPage = { view: null, keys: keyTable };
    var named = { Space: 32, Enter: 13, Escape: 27, ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40 };
    var codeOf = function(event) {
        var code = event.code || "";
        if (/^Key[A-Z]$/.test(code)) return code.charCodeAt(3);
        if (/^Digit[0-9]$/.test(code)) return code.charCodeAt(5);
        return named[code] || 0;
    };
    var setKey = function(event, held) {
        var key = codeOf(event);
        if (key) HEAPU8[page.keys + key] = held;
    };
    window.addEventListener("keydown", function(event) { setKey(event, 1); });
    window.addEventListener("keyup", function(event) { setKey(event, 0); });
    window.addEventListener("blur", function() { HEAPU8.fill(0, page.keys, page.keys + 256); });
    page.fill = function(image, at) {
        var from = HEAPU8, to = image.data;
        for (var i = 0, end = to.length; i < end; i += 4, at += 3) {
            to[i] = from[at + 2];
            to[i + 1] = from[at + 1];
            to[i + 2] = from[at];
            to[i + 3] = 255;
        }
    };
    page.draw = function() {
        var view = page.view;
        if (!view || HEAPU32[view.counter >> 2] === view.drawn) return;
        view.drawn = HEAPU32[view.counter >> 2];
        page.fill(view.image, view.pixels);
        view.context.putImageData(view.image, 0, 0);
    };
    var loop = function() {
        page.draw();
        requestAnimationFrame(loop);
    };
    requestAnimationFrame(loop);
});

// The canvas shows width × height rows from pixels on, redrawn whenever *counter changes; a null pixels draws
// what is shown once more, at once, and stops showing it.
EM_JS(void, zuWebShowPixels, (const uint8_t* pixels, int32_t width, int32_t height, const uint32_t* counter), {
    var page = Module.zuPage, canvas = document.getElementById("zindrel-canvas");
    if (!canvas) return;
    if (!pixels) {
        page.draw();
        page.view = null;
        return;
    }
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    var context = canvas.getContext("2d");
    page.view = width > 0 && height > 0 ? { pixels: pixels, counter: counter, drawn: -1, context: context,
                                            image: context.createImageData(width, height) } : null;
});

// The image of width × height rows from pixels on, as a PNG data address, into the src of the element with
// the given id.
EM_JS(void, zuWebPutImage, (const char* id, const uint8_t* pixels, int32_t width, int32_t height), {
    var element = document.getElementById(UTF8ToString(id));
    if (!element || width <= 0 || height <= 0) return;
    var canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    var context = canvas.getContext("2d"), image = context.createImageData(width, height);
    Module.zuPage.fill(image, pixels);
    context.putImageData(image, 0, 0);
    element.src = canvas.toDataURL("image/png");
});

EM_JS(void, zuWebSetTitle, (const char* title), { document.title = UTF8ToString(title); });

EM_JS(int32_t, zuWebScreenSide, (int32_t height), { return (height ? screen.height : screen.width) | 0; });

// Returns to the browser's event loop and resumes the program after the given milliseconds, or after one
// turn of the loop for 0. The turn is a message to the page itself, which comes back at once, where a
// zero timeout would be held to 4 ms once timeouts nest; a timeout is started from such a turn for the
// same reason.
EM_JS(void, zuWebYield, (int32_t milliseconds), {
    Asyncify.handleSleep(function(wakeUp) {
        if (!Module.zuTurn) {
            var channel = new MessageChannel(), waiting = [];
            channel.port1.onmessage = function() { waiting.shift()(); };
            Module.zuTurn = function(then) {
                waiting.push(then);
                channel.port2.postMessage(0);
            };
        }
        Module.zuTurn(milliseconds > 0 ? function() { setTimeout(wakeUp, milliseconds); } : wakeUp);
    });
});

void showWindow(WebWindow* window) {
    shown = window;
    zuWebStartPage(keys);
    zuWebShowPixels(window ? window->client.pixels.data() : nullptr, window ? window->client.width : 0,
                    window ? window->client.height : 0, &presents);
}

// The canvas is told of the new rows, which may have moved.
void resizePixels(WebWindow* window, int32_t width, int32_t height) {
    window->client.resize(width, height);
    if (shown == window) showWindow(window);
}

void screenSize(int32_t* width, int32_t* height) {
    *width = zuWebScreenSide(0);
    *height = zuWebScreenSide(1);
}

// The canvas has no frame around it.
void frameSize(void*, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    *left = *top = *right = *bottom = 0;
}

void* createWindow(const char* title, int32_t, int32_t, int32_t clientWidth, int32_t clientHeight) {
    auto window = std::make_unique<WebWindow>();
    resizePixels(window.get(), clientWidth, clientHeight);
    liveWindows.insert(window.get());
    zuWebSetTitle(title ? title : "");
    showWindow(window.get());
    return window.release();
}

void destroyWindow(void* native) {
    WebWindow* window = live(native);
    if (!window) return;
    if (shown == window) showWindow(nullptr);
    liveWindows.erase(window);
    delete window;
}

// The canvas shows the window from its making on, hidden or not.
void setShown(void*, bool) {}

void setClientSize(void* native, int32_t width, int32_t height) {
    if (WebWindow* window = live(native)) resizePixels(window, width, height);
}

// A page has no close button: a run ends by its frame limit.
bool pollClose(void**) { return false; }

bool keyDown(int32_t virtualKey) { return virtualKey >= 0 && virtualKey < 256 && keys[virtualKey] != 0; }

void present(void* native, const uint8_t* pixels, int32_t pitch, int32_t x, int32_t y, int32_t width,
             int32_t height, const ZuRowRunner*) {
    WebWindow* window = live(native);
    int32_t left, top, right, bottom;
    if (!window || !window->client.copyIn(pixels, pitch, x, y, width, height, &left, &top, &right, &bottom)) return;
    if (window == shown) ++presents;
}

bool readClient(void* native, uint8_t* pixels, int32_t pitch, int32_t width, int32_t height) {
    WebWindow* window = live(native);
    return window && window->client.copyOut(pixels, pitch, width, height);
}

uint32_t ticks() { return uint32_t(uint64_t(emscripten_get_now())); }

const ZuBackend webBackend{"web", screenSize, frameSize, createWindow, destroyWindow, setShown, setClientSize,
                           pollClose, keyDown, present, readClient, ticks, nullptr, nullptr, nullptr};

}  // namespace

const ZuBackend* ZuWebBackend() { return &webBackend; }

void ZuWebPutImage(const char* elementId, const uint8_t* pixels, int32_t width, int32_t height) {
    zuWebStartPage(keys);
    zuWebPutImage(elementId, pixels, width, height);
}

void ZuWebPause(uint32_t microseconds) { zuWebYield(int32_t((uint64_t(microseconds) + 500) / 1000)); }
