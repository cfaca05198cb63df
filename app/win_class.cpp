// Application shell: class registration, window creation and sizing, the two message loops, teardown.
#include "app/win_class.h"

#include <cstring>

#include "app/demo_app.h"
#include "platform/session.h"

// Wraps the program's one top-level window and pumps its messages. registerClass stores the
// instance and class name that createMainWindow and the destructor rely on; createMainWindow
// supplies the handle that init and run need, so the calls must come in that order. Windows calls
// staticWindowProc, which reaches the object through currentWindow. The loops and the window
// procedure share running: a successful creation sets it and WM_DESTROY clears it.
ZuWinClass* currentWindow = nullptr;

ZuWinClass::ZuWinClass()
    : hwnd(nullptr), hInstance(nullptr), msg{}, windowClass{}, className(nullptr), width(0), height(0),
      running(false) {
    // Published here because CreateWindowExW already sends messages before it returns.
    currentWindow = this;
}

ZuWinClass::~ZuWinClass() {
    UnregisterClassW(className, hInstance);
    // A message that arrives after the object is gone must not reach it.
    if (currentWindow == this) currentWindow = nullptr;
}

bool ZuWinClass::init() { return true; }

bool ZuWinClass::run() {
    while (running) {
        if (PeekMessageW(&msg, hwnd, 0, 0, PM_NOREMOVE)) {
            // The peek leaves its message queued, so this call fetches one without blocking; zero
            // means WM_QUIT.
            if (GetMessageW(&msg, hwnd, 0, 0) == 0) break;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return false;
}

bool ZuWinClass::spareHook1() { return true; }

bool ZuWinClass::spareHook2() { return true; }

LRESULT ZuWinClass::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        running = false;
        PostQuitMessage(0);
        return 0;
    }
    // Uses the window argument, not hwnd: during CreateWindowExW the member is still null. The
    // default answer to WM_CLOSE destroys the window, which leads to WM_DESTROY above.
    return DefWindowProcW(window, message, wParam, lParam);
}

bool ZuWinClass::registerClass(HINSTANCE instance) {
    hInstance = instance;
    className = TEXT("Zindrel");
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hInstance = hInstance;
    windowClass.lpfnWndProc = staticWindowProc;
    windowClass.lpszClassName = className;
    windowClass.lpszMenuName = nullptr;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    RegisterClassW(&windowClass);
    return true;
}

bool ZuWinClass::createMainWindow() {
    hwnd = nullptr;
    const ZuFrameSize size = ZuSessionFrameSize();
    width = size.width;
    height = size.height;
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    hwnd = CreateWindowExW(0, className, className, WS_OVERLAPPEDWINDOW, screenWidth / 2 - width / 2,
                           screenHeight / 2 - height / 2, width, height, nullptr, nullptr, hInstance, nullptr);
    // On failure running stays false, so a later run returns at once.
    if (!hwnd) return false;
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    ShowCursor(TRUE);
    fitClientArea(width, height);
    running = true;
    return true;
}

void ZuWinClass::fitClientArea(int clientWidth, int clientHeight) {
    RECT client{}, window{};
    GetClientRect(hwnd, &client);
    GetWindowRect(hwnd, &window);
    // Borders are the outer size less the client size. A 640-wide window with a 624-wide client
    // has 16 of border, so it becomes 16 + 640 = 656 wide.
    const int newWidth = (window.right - window.left) - (client.right - client.left) + clientWidth;
    const int newHeight = (window.bottom - window.top) - (client.bottom - client.top) + clientHeight;
    SetWindowPos(hwnd, nullptr, 0, 0, newWidth, newHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK ZuWinClass::staticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!currentWindow) return DefWindowProcW(window, message, wParam, lParam);
    return currentWindow->windowProc(window, message, wParam, lParam);
}

ZuMyWinClass::ZuMyWinClass() : demo(nullptr) {}

ZuMyWinClass::~ZuMyWinClass() {
    // Runs before the base destructor, so the demo and its device go before the window class is
    // unregistered.
    if (demo) {
        delete demo;
        demo = nullptr;
    }
}

bool ZuMyWinClass::init() {
    if (demo) return true;
    demo = new ZuDemoApp();
    demo->setUp(hwnd);
    return demo != nullptr;
}

bool ZuMyWinClass::run() {
    while (running) {
        if (PeekMessageW(&msg, hwnd, 0, 0, PM_NOREMOVE)) {
            if (GetMessageW(&msg, hwnd, 0, 0) == 0) break;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            // Reached only with no message waiting. Input comes before drawing so that a held key
            // shows in this same frame.
            ZuSessionFrameStarting();  // the frame rate counts from the first frame's start
            demo->handleInput();
            demo->renderFrame();
        }
    }
    return false;
}
