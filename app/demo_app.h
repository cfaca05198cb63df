// Application shell: the demo that the window object drives, one input step and one frame at a time.
#pragma once

#include "device/device.h"

class ZuDemoApp {
public:
    ZuDemoApp();
    ~ZuDemoApp();
    ZuDemoApp(const ZuDemoApp&) = delete;
    ZuDemoApp& operator=(const ZuDemoApp&) = delete;

    // Creates the render device and binds it to the window (a null window leaves it unbound).
    void setUp(HWND window);
    // Polls the keyboard.
    void handleInput();
    // Clears, writes the frame rate and presents one frame.
    void renderFrame();

    ZuDevice* device;
};
