// Platform layer: window classes, windows, their message queues, screen metrics, cursor and keyboard.
#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/session.h"
#include "platform/text.h"
#include "platform/window_table.h"

namespace {

struct WindowClass {
    std::u16string name;
    ATOM atom;
    WNDPROC procedure;
    HINSTANCE instance;
};

struct PostedMessage {
    MSG msg;
    uint64_t sequence;  // posting order across all queues
};

struct WindowEntry {
    ZuWindowRecord record;
    std::u16string className;
    std::deque<PostedMessage> queue;
};

// A posted-message queue holds at most this many messages; further posts fail.
constexpr size_t kQueueLimit = 10000;
// Coordinates and sizes are kept in these bounds so that no sum of them overflows.
constexpr int32_t kMaxSize = 32767;
constexpr int32_t kMaxPosition = 1 << 30;
constexpr int32_t kMaxFrame = 4096;
constexpr ATOM kFirstAtom = 0xC000;
constexpr uintptr_t kWindowHandleBase = 0x10000;
constexpr uintptr_t kCursorHandleBase = 0x7A000000;
constexpr uintptr_t kIconHandleBase = 0x7B000000;

std::vector<WindowClass> classes;
ATOM nextAtom = kFirstAtom;
std::map<uintptr_t, std::unique_ptr<WindowEntry>> windows;
uintptr_t nextWindowHandle = kWindowHandleBase;
std::deque<PostedMessage> threadQueue;
uint64_t nextSequence = 0;
bool quitPosted = false;
int quitCode = 0;
int cursorCount = 0;

uintptr_t handleValue(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }

WindowEntry* findEntry(HWND window) {
    auto it = windows.find(handleValue(window));
    return it == windows.end() ? nullptr : it->second.get();
}

bool isAtom(LPCWSTR name) { return handleValue(name) < 0x10000; }

// Class names compare without regard to ASCII case, as the desktop does.
bool sameName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The class a name or an atom designates, or the end of the registry.
std::vector<WindowClass>::iterator findClass(LPCWSTR name) {
    if (!name) return classes.end();
    if (isAtom(name)) {
        ATOM atom = ATOM(handleValue(name));
        return std::find_if(classes.begin(), classes.end(), [atom](const WindowClass& c) { return c.atom == atom; });
    }
    std::u16string wanted = ZuWideToString(name, 256);
    return std::find_if(classes.begin(), classes.end(),
                        [&wanted](const WindowClass& c) { return sameName(c.name, wanted); });
}

int32_t clampTo(int64_t value, int32_t low, int32_t high) {
    return int32_t(std::min<int64_t>(std::max<int64_t>(value, low), high));
}

struct Frame {
    int32_t left, top, right, bottom;
};

Frame frameOf(void* native) {
    Frame f{0, 0, 0, 0};
    const ZuBackend* backend = activeBackend();
    if (backend->frameSize) backend->frameSize(native, &f.left, &f.top, &f.right, &f.bottom);
    f.left = clampTo(f.left, 0, kMaxFrame);
    f.top = clampTo(f.top, 0, kMaxFrame);
    f.right = clampTo(f.right, 0, kMaxFrame);
    f.bottom = clampTo(f.bottom, 0, kMaxFrame);
    return f;
}

LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ZuWindowRecord* record = findWindow(window);
    if (!record || !record->procedure) return 0;
    return record->procedure(window, message, wParam, lParam);
}

LPARAM packPoint(int32_t x, int32_t y) { return MAKELPARAM(x, y); }

void sendMove(HWND window) {
    ZuWindowRecord* record = findWindow(window);
    if (!record) return;
    Frame f = frameOf(record->native);
    sendMessage(window, WM_MOVE, 0, packPoint(record->x + f.left, record->y + f.top));
}

void sendSize(HWND window) {
    ZuWindowRecord* record = findWindow(window);
    if (!record) return;
    sendMessage(window, WM_SIZE, SIZE_RESTORED, packPoint(record->clientWidth, record->clientHeight));
}

// Turns the window system's close requests into WM_CLOSE messages, as a window manager's close button does.
void pumpBackend() {
    const ZuBackend* backend = activeBackend();
    if (!backend->pollClose) return;
    for (int i = 0; i < 64; ++i) {
        void* native = nullptr;
        if (!backend->pollClose(&native)) return;
        for (auto& [value, entry] : windows) {
            if (entry->record.native == native && !entry->record.destroying) {
                PostMessageW(entry->record.handle, WM_CLOSE, 0, 0);
                break;
            }
        }
    }
}

bool inFilter(UINT message, UINT filterMin, UINT filterMax) {
    if (filterMin == 0 && filterMax == 0) return true;
    return message >= filterMin && message <= filterMax;
}

// The first message of the queue inside the filter, or the end.
std::deque<PostedMessage>::iterator firstInFilter(std::deque<PostedMessage>& queue, UINT filterMin,
                                                  UINT filterMax) {
    return std::find_if(queue.begin(), queue.end(), [=](const PostedMessage& m) {
        return inFilter(m.msg.message, filterMin, filterMax);
    });
}

// 1 with a message, 0 without, -1 for an unknown window filter. WM_QUIT passes every filter, after the
// queued messages.
int peekMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove) {
    pumpBackend();
    std::deque<PostedMessage>* bestQueue = nullptr;
    std::deque<PostedMessage>::iterator best;
    auto consider = [&](std::deque<PostedMessage>& queue) {
        auto it = firstInFilter(queue, filterMin, filterMax);
        if (it == queue.end()) return;
        if (!bestQueue || it->sequence < best->sequence) {
            bestQueue = &queue;
            best = it;
        }
    };
    if (window) {
        WindowEntry* entry = findEntry(window);
        if (!entry) return -1;
        consider(entry->queue);
    } else {
        for (auto& [value, entry] : windows) consider(entry->queue);
        consider(threadQueue);
    }
    if (bestQueue) {
        *msg = best->msg;
        if (remove) bestQueue->erase(best);
        return 1;
    }
    if (quitPosted) {
        *msg = MSG{nullptr, WM_QUIT, WPARAM(quitCode), 0, GetTickCount(), POINT{0, 0}};
        if (remove) quitPosted = false;
        return 1;
    }
    return 0;
}

bool waitForEvents() {
    const ZuBackend* backend = activeBackend();
    if (backend->waitEvents) return backend->waitEvents(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// Reads the client area of a window that is going back from the back end, for the session's last image.
void keepClientImage(const ZuWindowRecord& window) {
    const ZuBackend* backend = activeBackend();
    if (!ZuSessionCaptureWanted() || !backend->readClient) return;
    ZuImage kept;
    kept.width = window.clientWidth;
    kept.height = window.clientHeight;
    kept.pixels.assign(size_t(kept.width) * size_t(kept.height) * 3, 0);
    if (!backend->readClient(window.native, kept.pixels.data(), kept.width * 3, kept.width, kept.height)) return;
    ZuSessionKeepImage(std::move(kept));
}

}  // namespace

namespace zu {

ZuWindowRecord* findWindow(HWND window) {
    WindowEntry* entry = findEntry(window);
    return entry ? &entry->record : nullptr;
}

}  // namespace zu

void ZuPlatformKeepWindowImages() {
    for (auto& [value, entry] : windows) {
        if (!entry->record.destroying) keepClientImage(entry->record);  // a window going has kept its own
    }
}

void* ZuPlatformNativeWindow(HWND window) {
    ZuWindowRecord* record = findWindow(window);
    return record ? record->native : nullptr;
}

namespace zu {

// Registers a class under a new name (ASCII case ignored); its atom, or 0 for a missing procedure or a taken name.
ATOM RegisterClassW(const WNDCLASSW* windowClass) {
    if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName) return 0;
    if (isAtom(windowClass->lpszClassName)) return 0;
    std::u16string name = ZuWideToString(windowClass->lpszClassName, 256);
    if (name.empty() || findClass(windowClass->lpszClassName) != classes.end()) return 0;
    if (nextAtom == 0) return 0;  // every atom handed out
    classes.push_back(WindowClass{name, nextAtom, windowClass->lpfnWndProc, windowClass->hInstance});
    return nextAtom++;
}

// Removes a class by name or atom; FALSE while windows of it exist.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    auto it = findClass(className);
    if (it == classes.end()) return FALSE;
    for (auto& [value, entry] : windows) {
        if (sameName(entry->className, it->name)) return FALSE;  // windows of the class still exist
    }
    classes.erase(it);
    return TRUE;
}

// Stock cursors only (a null instance and an identifier from 32512): a handle standing for the cursor.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    if (instance || !name || !isAtom(name) || handleValue(name) < 32512) return nullptr;
    return reinterpret_cast<HCURSOR>(kCursorHandleBase + handleValue(name));
}

// Stock icons only (a null instance and an identifier from 32512): a handle standing for the icon.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    if (instance || !name || !isAtom(name) || handleValue(name) < 32512) return nullptr;
    return reinterpret_cast<HICON>(kIconHandleBase + handleValue(name));
}

// Makes a hidden window of the class with the given outer rectangle, sending WM_NCCREATE, WM_CREATE, WM_SIZE
// and WM_MOVE before it returns; null for an unknown class, a refusal, or a back end that cannot make it.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    auto cls = findClass(className);
    if (cls == classes.end()) return nullptr;
    if (parent && !findWindow(parent)) return nullptr;
    const WNDPROC procedure = cls->procedure;
    const std::u16string classCopy = cls->name;

    const ZuBackend* backend = activeBackend();
    if (!backend->createWindow) return nullptr;
    Frame frame = frameOf(nullptr);
    const int32_t outerWidth = clampTo(width, 0, kMaxSize);
    const int32_t outerHeight = clampTo(height, 0, kMaxSize);
    const int32_t left = clampTo(x, -kMaxPosition, kMaxPosition);
    const int32_t top = clampTo(y, -kMaxPosition, kMaxPosition);
    const int32_t clientWidth = std::max(0, outerWidth - frame.left - frame.right);
    const int32_t clientHeight = std::max(0, outerHeight - frame.top - frame.bottom);
    std::string title = windowName ? ZuWideToUtf8(windowName, 4096) : std::string();
    void* native = backend->createWindow(title.c_str(), left, top, clientWidth, clientHeight);
    if (!native) return nullptr;

    HWND handle = reinterpret_cast<HWND>(nextWindowHandle);
    nextWindowHandle += 16;
    auto entry = std::make_unique<WindowEntry>();
    entry->record = ZuWindowRecord{handle, procedure, native, left, top, clientWidth, clientHeight,
                                   false, false, false};
    entry->className = classCopy;
    windows[handleValue(handle)] = std::move(entry);

    CREATESTRUCTW create{param, instance, menu, parent, height, width, y, x, LONG(style), windowName,
                         className, exStyle};
    LPARAM createParam = reinterpret_cast<LPARAM>(&create);
    if (!sendMessage(handle, WM_NCCREATE, 0, createParam)) {
        // Refused before creation: the window goes without WM_DESTROY.
        if (ZuWindowRecord* record = findWindow(handle)) {
            record->destroying = true;
            sendMessage(handle, WM_NCDESTROY, 0, 0);
            if (backend->destroyWindow) backend->destroyWindow(native);
            windows.erase(handleValue(handle));
        }
        return nullptr;
    }
    if (!findWindow(handle)) return nullptr;
    if (sendMessage(handle, WM_CREATE, 0, createParam) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    sendSize(handle);
    sendMove(handle);
    if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
    return findWindow(handle) ? handle : nullptr;
}

// Sends WM_DESTROY and WM_NCDESTROY, then removes the window and its queue; the handle is dead afterwards.
BOOL DestroyWindow(HWND hwnd) {
    ZuWindowRecord* record = findWindow(hwnd);
    if (!record || record->destroying) return FALSE;
    record->destroying = true;
    keepClientImage(*record);
    sendMessage(hwnd, WM_DESTROY, 0, 0);
    sendMessage(hwnd, WM_NCDESTROY, 0, 0);
    record = findWindow(hwnd);
    const ZuBackend* backend = activeBackend();
    if (record && backend->destroyWindow) backend->destroyWindow(record->native);
    windows.erase(handleValue(hwnd));
    return TRUE;
}

// Shows (any command but SW_HIDE) or hides the window, sending WM_SHOWWINDOW on a change; whether it was visible.
BOOL ShowWindow(HWND hwnd, int showCommand) {
    ZuWindowRecord* record = findWindow(hwnd);
    if (!record) return FALSE;
    const bool wasVisible = record->visible;
    const bool show = showCommand != SW_HIDE;
    if (show == wasVisible) return wasVisible ? TRUE : FALSE;
    sendMessage(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    record = findWindow(hwnd);
    if (!record) return wasVisible ? TRUE : FALSE;
    record->visible = show;
    record->needsPaint = show;
    const ZuBackend* backend = activeBackend();
    if (backend->showWindow) backend->showWindow(record->native, show);
    return wasVisible ? TRUE : FALSE;
}

// Sends WM_PAINT once after the window was shown or resized, if it is visible.
BOOL UpdateWindow(HWND hwnd) {
    ZuWindowRecord* record = findWindow(hwnd);
    if (!record) return FALSE;
    if (record->visible && record->needsPaint) {
        record->needsPaint = false;
        sendMessage(hwnd, WM_PAINT, 0, 0);
    }
    return TRUE;
}

// Counts shows and hides; the count after this call.
int ShowCursor(BOOL show) {
    cursorCount += show ? 1 : -1;
    return cursorCount;
}

// The screen width or height; 0 for every other metric.
int GetSystemMetrics(int index) {
    int32_t width = 0, height = 0;
    const ZuBackend* backend = activeBackend();
    if (backend->screenSize) backend->screenSize(&width, &height);
    if (index == SM_CXSCREEN) return width;
    if (index == SM_CYSCREEN) return height;
    return 0;
}

// The client area from (0, 0).
BOOL GetClientRect(HWND hwnd, RECT* rect) {
    ZuWindowRecord* record = findWindow(hwnd);
    if (!record || !rect) return FALSE;
    *rect = RECT{0, 0, record->clientWidth, record->clientHeight};
    return TRUE;
}

// The outer rectangle on the screen: the client area with the back end's frame around it.
BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    ZuWindowRecord* record = findWindow(hwnd);
    if (!record || !rect) return FALSE;
    Frame f = frameOf(record->native);
    *rect = RECT{record->x, record->y, record->x + f.left + record->clientWidth + f.right,
                 record->y + f.top + record->clientHeight + f.bottom};
    return TRUE;
}

// Moves the outer corner unless SWP_NOMOVE and sets the outer size unless SWP_NOSIZE, sending WM_MOVE and
// WM_SIZE for what changed; the z-order is not kept.
BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
    ZuWindowRecord* record = findWindow(hwnd);
    if (!record) return FALSE;
    const ZuBackend* backend = activeBackend();
    if (!(flags & SWP_NOMOVE)) {
        const int32_t left = clampTo(x, -kMaxPosition, kMaxPosition);
        const int32_t top = clampTo(y, -kMaxPosition, kMaxPosition);
        if (left != record->x || top != record->y) {
            record->x = left;
            record->y = top;
            if (backend->moveWindow) backend->moveWindow(record->native, left, top);
            sendMove(hwnd);
        }
    }
    record = findWindow(hwnd);
    if (record && !(flags & SWP_NOSIZE)) {
        Frame f = frameOf(record->native);
        const int32_t clientWidth = std::max(0, clampTo(cx, 0, kMaxSize) - f.left - f.right);
        const int32_t clientHeight = std::max(0, clampTo(cy, 0, kMaxSize) - f.top - f.bottom);
        if (clientWidth != record->clientWidth || clientHeight != record->clientHeight) {
            record->clientWidth = clientWidth;
            record->clientHeight = clientHeight;
            record->needsPaint = record->visible;
            if (backend->setClientSize) backend->setClientSize(record->native, clientWidth, clientHeight);
            sendSize(hwnd);
        }
    }
    return TRUE;
}

// The next message of the filter, left queued unless PM_REMOVE; FALSE when none waits.
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return FALSE;
    return peekMessage(msg, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) == 1 ? TRUE : FALSE;
}

// Takes the next message of the filter, waiting for one; 0 for WM_QUIT, −1 for a bad window or when no
// message can ever arrive.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) return -1;
    for (;;) {
        const int found = peekMessage(msg, hwnd, filterMin, filterMax, true);
        if (found < 0) return -1;
        if (found > 0) return msg->message == WM_QUIT ? 0 : 1;
        if (!waitForEvents()) return -1;  // nothing can ever arrive: fail rather than wait forever
    }
}

// Key messages never arrive (keys are polled), so nothing is ever translated.
BOOL TranslateMessage(const MSG*) { return FALSE; }

// Calls the procedure of the message's window and returns its result; 0 for thread messages.
LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    return sendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// TRUE for WM_NCCREATE; WM_CLOSE destroys the window; 0 for everything else.
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    default:
        return 0;
    }
}

// Queues a message for a window, or for the thread when the window is null; FALSE when the queue is full.
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    std::deque<PostedMessage>* queue = &threadQueue;
    if (hwnd) {
        WindowEntry* entry = findEntry(hwnd);
        if (!entry || entry->record.destroying) return FALSE;
        queue = &entry->queue;
    }
    if (queue->size() >= kQueueLimit) return FALSE;
    queue->push_back(PostedMessage{MSG{hwnd, message, wParam, lParam, GetTickCount(), POINT{0, 0}}, nextSequence++});
    return TRUE;
}

// Marks the quit message, which every retrieval gets once the queued messages are taken.
void PostQuitMessage(int exitCode) {
    quitPosted = true;
    quitCode = exitCode;
}

// 0x8000 while the key is held, whatever window has the focus; 0 otherwise.
int16_t GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 1 || virtualKey > 254) return 0;
    const ZuBackend* backend = activeBackend();
    if (!backend->keyDown || !backend->keyDown(int32_t(virtualKey))) return 0;
    return INT16_MIN;  // the most significant bit: held now
}

}  // namespace zu
