// Process entry: reads the command line, chooses the back end and hands over to WinMain.
#include <cstdio>
#include <string>

#include "platform/backend.h"
#include "platform/command_line.h"
#include "platform/image_file.h"
#include "platform/session.h"
#include "platform/win32.h"
#ifdef ZU_HAVE_X11
#include "platform/x11/x11_backend.h"
#endif

namespace {

constexpr uint32_t kHeadlessFrames = 720;  // one whole turn of the pyramids
constexpr const char* kHeadlessScreenshot = "zindrel.png";

// Stands for the module instance; never dereferenced.
int moduleTag;

}  // namespace

int main(int argc, char** argv) {
    const char* program = argc > 0 && argv[0] ? argv[0] : "zindrel";
    ZuCommandLine line;
    std::string error;
    if (!ZuParseCommandLine(argc, argv, &line, &error)) {
        std::fprintf(stderr, "%s: %s\n%s", program, error.c_str(), ZuUsage(program).c_str());
        return 2;
    }
    if (line.help) {
        std::fputs(ZuUsage(program).c_str(), stdout);
        return 0;
    }
    if (line.version) {
        std::printf("zindrel %s\n", ZU_VERSION);
        return 0;
    }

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
    ZuSessionSetFrameLimit(line.frames);
    ZuSessionSetMaxFps(line.maxFps);
    ZuSessionSetCapture(!line.screenshot.empty());
    ZuSessionSetThreads(line.threads);
    ZuSessionStart();

    std::string commandLine;
    for (int i = 1; i < argc; ++i) commandLine += std::string(i > 1 ? " " : "") + argv[i];
    const int result = WinMain(reinterpret_cast<HINSTANCE>(&moduleTag), nullptr, commandLine.data(), SW_SHOW);

    int exitCode = result;
    std::string shot = "no screenshot";
    if (!line.screenshot.empty()) {
        ZuImage image;
        char reason[256] = "";
        if (!ZuSessionCapturedImage(&image) || image.width <= 0 || image.height <= 0) {
            std::fprintf(stderr, "%s: no frame reached the window, so no screenshot was written\n", program);
            exitCode = 1;
        } else if (!ZuWriteImage(line.screenshot.c_str(), image.pixels.data(), image.width * 3, image.width,
                                 image.height, reason, sizeof reason)) {
            std::fprintf(stderr, "%s: %s: %s\n", program, line.screenshot.c_str(), reason);
            exitCode = 1;
        } else {
            shot = "screenshot " + line.screenshot;
        }
    }
    const uint32_t frames = ZuSessionFrames();
    const double seconds = ZuSessionSeconds();
    const double rate = seconds > 0.0 ? frames / seconds : 0.0;
    std::printf("zindrel (%s): %u frames, %.1f frames per second, %s\n", backend->name ? backend->name : "?",
                frames, rate, shot.c_str());
    return exitCode;
}
