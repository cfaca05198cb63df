// Platform layer: what every process entry does around WinMain: the options and their answers, the checks
// made before the first frame, the screenshot of the last frame and the summary line.
#pragma once

#include <string>

#include "platform/command_line.h"

// What the platform's entry offers beyond the window, for the usage text and the checks.
struct ZuEntryTraits {
    const char* system;  // "Linux", "Windows": named where an option does not exist there
    bool headless;       // --headless draws without a display
};

// Reads the arguments and answers those that need no frame: a bad option or value (the reason and the usage
// on standard error, 2), --help (the usage, 0) and --version (0). Returns -1 when the program goes on to draw,
// with line filled, or the exit code to end with.
int ZuEntryReadCommandLine(int argc, const char* const* argv, const ZuEntryTraits& traits, ZuCommandLine* line);

// What must hold before the first frame: --headless where there is no headless drawing, a screenshot this
// build cannot write. Prints the reason and returns 2 when something does not hold, else -1.
int ZuEntryCheckBeforeFirstFrame(const char* program, const ZuCommandLine& line, const ZuEntryTraits& traits);

// Gives the session the frame limit, the pacing and the capture the line asks for, and starts it.
void ZuEntryStartSession(const ZuCommandLine& line);

// After WinMain returned result: writes the screenshot asked for from the last frame and prints the summary
// line, naming what drew the frames. Returns the exit code: result, or 1 when the screenshot failed.
int ZuEntryFinish(const char* program, const ZuCommandLine& line, const char* drawnBy, int result);

// The arguments after the program name, joined by single spaces, as WinMain receives them.
std::string ZuEntryJoinArguments(int argc, const char* const* argv);
