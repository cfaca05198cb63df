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
// on standard error, 2), --help (the usage, 0) and --version (0); 1 when the usage or the version cannot be
// written to standard output. Returns -1 when the program goes on to draw, with line filled, or the exit code
// to end with.
int ZuEntryReadCommandLine(int argc, const char* const* argv, const ZuEntryTraits& traits, ZuCommandLine* line);

// Exit codes: 0 the run did what was asked; 1 it could not (the reason on standard error, or nothing more
// when what it could not do was write to standard output); 2 the command line is wrong or asks for what this
// platform or build cannot do (the reason, and for bad options the usage).

// What the command line must ask for before the first frame: no --headless where there is no headless
// drawing, a screenshot name with an ending this build writes. Prints the reason and returns 2 when
// something does not hold, else -1.
int ZuEntryCheckBeforeFirstFrame(const char* program, const ZuCommandLine& line, const ZuEntryTraits& traits);

// Whether the screenshot asked for (the line's, with any default the entry gave it) can be written: it is a
// regular file or none, in a folder that exists and is writable; nothing is created or removed to find out.
// Prints the reason and returns 1 when it cannot, else -1; called after the back end is chosen and before
// the first frame.
int ZuEntryCheckScreenshotFile(const char* program, const ZuCommandLine& line);

// Whether the bitmap --texture names can be read as a texture, as readable finds out; prints the reason and
// returns 1 when it cannot, else -1 (also when the line names none). Called before the first frame.
int ZuEntryCheckTextureFile(const char* program, const ZuCommandLine& line,
                            bool (*readable)(const char* path, std::string* reason));

// Tells the app where to look for its texture: the --texture file alone, or the demo's bitmap in the
// working folder, in the executable's folder (executableFolder; empty when unknown), in the share folder
// installed beside it and in the installed share folder.
void ZuEntrySetTexturePlaces(const ZuCommandLine& line, const std::string& executableFolder);

// Gives the session the frame limit, the pacing and the capture the line asks for, and starts it.
void ZuEntryStartSession(const ZuCommandLine& line);

// After WinMain returned result, or when the window system went away (failure says why; null when nothing
// went wrong): writes the screenshot asked for from the last frame, prints the failure, then the summary
// line naming what drew the frames. Returns the exit code: result, or 1 when there was a failure, the
// screenshot could not be written or the summary could not be written to standard output.
int ZuEntryFinish(const char* program, const ZuCommandLine& line, const char* drawnBy, int result,
                  const char* failure = nullptr);

// The summary line of the run, without its line end: what drew the frames, how many, their rate, and shot
// (what became of the last frame: "no screenshot", "screenshot FILE").
std::string ZuEntrySummary(const char* drawnBy, const std::string& shot);

// The arguments after the program name, joined by single spaces, as WinMain receives them.
std::string ZuEntryJoinArguments(int argc, const char* const* argv);
