// Process entry: reads the command line, chooses the back end and hands over to WinMain.
#include <cstdio>
#include <string>

#include "platform/backend.h"
#include "platform/entry.h"
#include "platform/win32.h"
#ifdef ZU_HAVE_X11
#include "platform/x11/x11_backend.h"
#endif

namespace {

constexpr uint32_t kHeadlessFrames = 720;  // one whole turn of the pyramids
constexpr const char* kHeadlessScreenshot = "zindrel.png";
constexpr ZuEntryTraits kTraits{"Linux", true};

// Stands for the module instance; never dereferenced.
int moduleTag;

}  // namespace

int main(int argc, char** argv) {
    const char* program = argc > 0 && argv[0] ? argv[0] : "zindrel";
    ZuCommandLine line;
    int exitCode = ZuEntryReadCommandLine(argc, argv, kTraits, &line);
    if (exitCode < 0) exitCode = ZuEntryCheckBeforeFirstFrame(program, line, kTraits);
    if (exitCode >= 0) return exitCode;

    const ZuBackend* backend = nullptr;
#ifdef ZU_HAVE_X11
    if (!line.headless) {
        char reason[256] = "";
        backend = ZuX11Backend(nullptr, reason, sizeof reason);
        if (!backend) std::fprintf(stderr, "%s: %s; drawing headless\n", program, reason[0] ? reason : "no display");
    }
#endif
    const bool headless = backend == nullptr;
    if (headless) {
        backend = ZuHeadlessBackend();
        if (line.frames == 0) line.frames = kHeadlessFrames;
        if (line.screenshot.empty()) line.screenshot = kHeadlessScreenshot;
    }
    ZuPlatformUseBackend(backend);
    ZuEntryStartSession(line);

    std::string commandLine = ZuEntryJoinArguments(argc, argv);
    const int result = WinMain(reinterpret_cast<HINSTANCE>(&moduleTag), nullptr, commandLine.data(), SW_SHOW);
    return ZuEntryFinish(program, line, backend->name, result);
}
