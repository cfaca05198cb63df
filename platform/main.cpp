// Process entry on Linux: reads the command line, chooses the back end and hands over to WinMain.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/demo_app.h"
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

// What the end of the run needs when the window system goes away in the middle of it.
struct Run {
    const char* program;
    ZuCommandLine line;
    const char* drawnBy;
};
Run run;

// The lost window system's handler: the last frame still in memory becomes the screenshot, and the run
// ends with its summary.
int endOnLoss(const char* reason) {
    ZuPlatformKeepWindowImages();
    return ZuEntryFinish(run.program, run.line, run.drawnBy, 1, reason);
}

// The folder of the running program; empty when it cannot be found.
std::string executableFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

// Descriptors 0, 1 and 2 that were not open are opened on /dev/null, so that no connection or file the
// program opens takes their place and receives what is meant for the standard streams. Read-only: what is
// written to a stream that was closed still fails, as it would have.
void openStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", O_RDONLY);  // the lowest free descriptor: this one
        if (opened >= 0 && opened != fd) close(opened);
    }
}

}  // namespace

int main(int argc, char** argv) {
    openStandardStreams();
    // A reader of standard output that goes away makes the summary's write fail, which the exit code tells,
    // rather than ending the run before its screenshot by SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    const char* program = argc > 0 && argv[0] ? argv[0] : "zindrel";
    ZuCommandLine line;
    int exitCode = ZuEntryReadCommandLine(argc, argv, kTraits, &line);
    if (exitCode < 0) exitCode = ZuEntryCheckBeforeFirstFrame(program, line, kTraits);
    if (exitCode >= 0) return exitCode;

    // A display is used when there is one; --window insists on it, --headless does without.
    const ZuBackend* backend = nullptr;
#ifdef ZU_HAVE_X11
    if (!line.headless) {
        std::string reason = "no display";
        backend = ZuX11Backend(nullptr, &reason);
        if (!backend && line.window) {
            std::fprintf(stderr, "%s: --window: %s\n", program, reason.c_str());
            return 1;
        }
        if (!backend) std::fprintf(stderr, "%s: %s; drawing headless\n", program, reason.c_str());
    }
#else
    if (line.window) {
        std::fprintf(stderr, "%s: --window: this build has no window system (it was built without X11)\n",
                     program);
        return 1;
    }
#endif
    if (!backend) {
        backend = ZuHeadlessBackend();
        if (line.frames == 0) line.frames = kHeadlessFrames;
        if (line.screenshot.empty()) line.screenshot = kHeadlessScreenshot;
    }
    exitCode = ZuEntryCheckScreenshotFile(program, line);
    if (exitCode < 0) exitCode = ZuEntryCheckTextureFile(program, line, ZuDemoTextureReadable);
    if (exitCode >= 0) return exitCode;

    ZuEntrySetTexturePlaces(line, executableFolder());
    ZuPlatformUseBackend(backend);
    run = Run{program, line, backend->name};
    ZuPlatformSetLostHandler(endOnLoss);
    ZuEntryStartSession(line);

    std::string commandLine = ZuEntryJoinArguments(argc, argv);
    const int result = WinMain(reinterpret_cast<HINSTANCE>(&moduleTag), nullptr, commandLine.data(), SW_SHOW);
    return ZuEntryFinish(program, line, backend->name, result, backend->failure ? backend->failure() : nullptr);
}
