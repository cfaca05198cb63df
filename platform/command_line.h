// Platform layer: the command line of the program.
#pragma once

#include <cstdint>
#include <string>

#include "platform/session.h"  // ZuFrameSize

// The demo's thread count when --threads is not given: 0, one per processor. Measured on the 15-processor
// machine with the per-thread hand-over, the headless program drew 11,000 frames a second on one per
// processor against 8,400 on 4 threads and 4,600 on one; under a load of twelve busy processes 4 threads were
// about 5 % faster, so one per processor is the fastest default where the machine is free for the demo.
constexpr uint32_t ZuDemoThreads = 0;

struct ZuCommandLine {
    bool headless = false;
    bool window = false;     // a window or nothing: no headless fallback
    uint32_t frames = 0;     // 0: not given
    std::string screenshot;  // empty: not given
    uint32_t maxFps = 0;     // 0: not given
    uint32_t threads = ZuDemoThreads;  // the device's thread count; 0: one per processor
    ZuFrameSize size;        // the window's client area or the headless frame; 640 × 480 unless given
    std::string texture;     // empty: the demo's own bitmap, looked for where the program may find it
    bool help = false;
    bool version = false;
};

// Reads the arguments after the program name; false with the reason in error for a bad option or value.
bool ZuParseCommandLine(int argc, const char* const* argv, ZuCommandLine* line, std::string* error);
// The usage text, one option a line; headless says whether the entry can draw without a display.
std::string ZuUsage(const char* program, bool headless = true);
