// The demo on a headless window as the program would run it, with the clock held still, the keys under the
// test's control and every presented frame kept.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "app/demo_app.h"
#include "platform/backend.h"
#include "platform/session.h"
#include "support/golden_frame.h"

class ZuDemoHarness {
public:
    // Installs the back end (wrapping base, the headless one by default), makes the window with a client
    // area of size (640 × 480 by default) and sets the demo up on it at that frame size, reading the texture
    // from the build folder.
    explicit ZuDemoHarness(const ZuBackend* base = nullptr, ZuFrameSize size = ZuFrameSize());
    ~ZuDemoHarness();
    ZuDemoHarness(const ZuDemoHarness&) = delete;
    ZuDemoHarness& operator=(const ZuDemoHarness&) = delete;

    // The tick counter every caller reads; held at 1000 unless set.
    static void setTicks(uint32_t ticks);
    // Exactly these virtual keys are held from now on.
    static void holdKeys(std::initializer_list<int> keys);
    // From now on keys are answered by the wrapped back end itself, not by holdKeys.
    static void useBackendKeys();
    // The virtual keys asked about since the last call, in order.
    static std::vector<int> polledKeys();

    // The device's colour and depth buffers.
    ZuFrameView frame() const;
    // The pixels of the last present of the whole frame, width × 3 bytes a row; empty before the first.
    static const std::vector<uint8_t>& presented();
    // One input step and one frame, as an idle pass of the frame loop makes them.
    void step();

    std::unique_ptr<ZuDemoApp> demo;
    HWND window = nullptr;
    bool inBuildFolder = false;
};
