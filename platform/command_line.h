// Platform layer: the command line of the program.
#pragma once

#include <cstdint>
#include <string>

// The demo's thread count when --threads is not given. Its frame is small (a clear and two draws of 16
// triangles), so a hand-over to many threads gains little: on the shared 15-processor machine measured, 4
// threads drew it within about 15 % of one per processor in quiet minutes and far faster than one per
// processor in busy ones, about 1.3 to 1.5 times as fast as one thread.
constexpr uint32_t ZuDemoThreads = 4;

// The default of --threads on this machine: ZuDemoThreads, or one per processor where there are fewer, since
// more threads than processors only wait for each other.
uint32_t ZuDemoDefaultThreads();

struct ZuCommandLine {
    bool headless = false;
    bool window = false;     // a window or nothing: no headless fallback
    uint32_t frames = 0;     // 0: not given
    std::string screenshot;  // empty: not given
    uint32_t maxFps = 0;     // 0: not given
    uint32_t threads = ZuDemoDefaultThreads();  // the device's thread count; 0: one per processor
    std::string texture;     // empty: the demo's own bitmap, looked for where the program may find it
    bool help = false;
    bool version = false;
};

// Reads the arguments after the program name; false with the reason in error for a bad option or value.
bool ZuParseCommandLine(int argc, const char* const* argv, ZuCommandLine* line, std::string* error);
// The usage text, one option a line; headless says whether the entry can draw without a display.
std::string ZuUsage(const char* program, bool headless = true);
