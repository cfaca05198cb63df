// Application shell: the window wrapper, the program's window with its frame loop, and the window procedure.
#pragma once

#include <cstdint>

#include "platform/win32.h"

class ZuDemoApp;

class ZuWinClass {
public:
    ZuWinClass();
    virtual ~ZuWinClass();
    ZuWinClass(const ZuWinClass&) = delete;
    ZuWinClass& operator=(const ZuWinClass&) = delete;

    // Prepares what the window needs once it exists; true.
    virtual bool init();
    // The plain message loop: runs while running is set; false.
    virtual bool run();
    // Unused extension points; true.
    virtual bool spareHook1();
    virtual bool spareHook2();
    // WM_DESTROY stops the loop and posts the quit message; everything else goes to DefWindowProcW.
    virtual LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Fills windowClass and registers it; true whatever the registration gives.
    bool registerClass(HINSTANCE instance);
    // Creates the window of the run's frame size (640 × 480 unless the command line sets it) centred on the
    // screen, shows it and fits its client area to that size; true on success.
    bool createMainWindow();
    // Resizes the window so that its client area is width × height, keeping its top-left corner.
    void fitClientArea(int width, int height);
    // The class's window procedure: hands every message to the window object.
    static LRESULT CALLBACK staticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd;
    HINSTANCE hInstance;
    MSG msg;
    WNDCLASSW windowClass;
    LPCWSTR className;
    int32_t width;
    int32_t height;
    bool running;
};

class ZuMyWinClass : public ZuWinClass {
public:
    ZuMyWinClass();
    ~ZuMyWinClass() override;

    // Creates the demo and sets it up on the window, once; true when the demo exists.
    bool init() override;
    // The message loop that draws a demo frame whenever no message is waiting; false.
    bool run() override;

    ZuDemoApp* demo;
};

// The one window object, reached by staticWindowProc; null when none exists.
extern ZuWinClass* currentWindow;
