// Application shell: the demo's set-up, its input step and its frame.
#include "app/demo_app.h"

ZuDemoApp::ZuDemoApp() : device(nullptr) {}

ZuDemoApp::~ZuDemoApp() {
    if (device) {
        delete device;
        device = nullptr;
    }
}

void ZuDemoApp::setUp(HWND window) {
    device = new ZuDevice();
    ZuDeviceInitialize(device, window);
}

void ZuDemoApp::handleInput() {}

void ZuDemoApp::renderFrame() {
    if (!device) return;
    ZuDeviceClear(device, 1.0f);
    ZuDeviceDrawFrameRate(device);
    ZuDevicePresent(device);
}
