// Process entry in a web page: reads the options the page took from its address, puts the browser back end
// under the desktop calls and hands over to WinMain; at the end of a run with a frame limit, the summary
// line and the last frame go into the page.
#include <emscripten.h>

#include <cstdio>
#include <string>

#include "platform/backend.h"
#include "platform/entry.h"
#include "platform/session.h"
#include "platform/web/web_backend.h"
#include "platform/win32.h"

namespace {

constexpr ZuEntryTraits kTraits{"the web", false};

// Stands for the module instance; never dereferenced.
int moduleTag;

EM_JS(void, zuWebPutText, (const char* id, const char* text), {
    var element = document.getElementById(UTF8ToString(id));
    if (element) element.textContent = UTF8ToString(text);
});

// Options that name files have no meaning in a page, whose only files are the demo's texture: they are
// refused with what the page does instead. Returns 2 after the message, or -1.
int refuseFileOptions(const char* program, const ZuCommandLine& line) {
    const char* refused = !line.screenshot.empty() ? "--screenshot" : !line.texture.empty() ? "--texture" : nullptr;
    if (!refused) return -1;
    std::fprintf(stderr,
                 "%s: %s is not available on the web: the page reads no files of yours, and puts the last frame "
                 "of a run with a frame limit into its img#zindrel-frame\n",
                 program, refused);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* program = "zindrel";
    ZuCommandLine line;
    int exitCode = ZuEntryReadCommandLine(argc, argv, kTraits, &line);
    if (exitCode < 0) exitCode = refuseFileOptions(program, line);
    if (exitCode < 0) exitCode = ZuEntryCheckBeforeFirstFrame(program, line, kTraits);
    if (exitCode >= 0) return exitCode;
#ifndef __EMSCRIPTEN_PTHREADS__
    line.threads = 1;  // the build for pages without cross-origin isolation, which have no shared memory
#endif

    ZuEntrySetTexturePlaces(line, "");
    ZuPlatformUseBackend(ZuWebBackend());
    ZuEntryStartSession(line);
    ZuSessionSetCapture(line.frames > 0);
    ZuSessionSetPause(ZuWebPause);

    std::string commandLine = ZuEntryJoinArguments(argc, argv);
    const int result = WinMain(reinterpret_cast<HINSTANCE>(&moduleTag), nullptr, commandLine.data(), SW_SHOW);

    std::string shot = "no screenshot";
    ZuImage image;
    if (ZuSessionCapturedImage(&image) && image.width > 0 && image.height > 0) {
        ZuWebPutImage("zindrel-frame", image.pixels.data(), image.width, image.height);
        shot = "last frame in img#zindrel-frame";
    }
    const std::string summary = ZuEntrySummary(ZuWebBackend()->name, shot);
    std::printf("%s\n", summary.c_str());
    std::fflush(stdout);
    zuWebPutText("zindrel-summary", summary.c_str());
    // The loop resumed from the browser's event loop, so the return would not end the program: it is ended
    // here, which tells the page the exit code.
    emscripten_force_exit(result);
    return result;
}
