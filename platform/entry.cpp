// Platform layer: the steps that every process entry takes around WinMain, with their messages and exit codes.
#include "platform/entry.h"

#include <cstdio>

#include "platform/data_files.h"
#include "platform/files.h"
#include "platform/image_file.h"
#include "platform/session.h"

// Where an installed program finds its data, from the build: relative to the executable's folder, and
// absolute.
#ifndef ZU_DATA_FROM_EXECUTABLE
#define ZU_DATA_FROM_EXECUTABLE "../share/zindrel"
#endif
#ifndef ZU_INSTALLED_DATA
#define ZU_INSTALLED_DATA ""
#endif

namespace {

// The list in data_files.cpp starts out with this same name, so a renamed bitmap has to be changed
// in both places.
constexpr const char* kTextureFile = "QM_VOLK.bmp";

// Whether everything written to standard output reached it; an exit code of 0 must not hide a lost line.
bool flushedStandardOutput() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

}  // namespace

// The exit codes are 0, 1 and 2, so -1 is free to mean "go on". Help is looked at before version:
// with both given, only the usage is printed.
int ZuEntryReadCommandLine(int argc, const char* const* argv, const ZuEntryTraits& traits, ZuCommandLine* line) {
    // argc can be 0 and argv[0] null; the fallback keeps a null pointer out of the %s below.
    const char* program = argc > 0 && argv[0] ? argv[0] : "zindrel";
    std::string error;
    if (!ZuParseCommandLine(argc, argv, line, &error)) {
        std::fprintf(stderr, "%s: %s\n%s", program, error.c_str(), ZuUsage(program, traits.headless).c_str());
        return 2;
    }
    if (line->help) {
        std::fputs(ZuUsage(program, traits.headless).c_str(), stdout);
        // fputs may only fill the buffer, so a full disk or closed pipe can show up first at the
        // flush.
        return flushedStandardOutput() ? 0 : 1;
    }
    if (line->version) {
        std::printf("zindrel %s\n", ZU_VERSION);
        return flushedStandardOutput() ? 0 : 1;
    }
    return -1;
}

int ZuEntryCheckBeforeFirstFrame(const char* program, const ZuCommandLine& line, const ZuEntryTraits& traits) {
    if (line.headless && !traits.headless) {
        std::fprintf(stderr, "%s: --headless is not available on %s; the program draws in its window\n", program,
                     traits.system);
        return 2;
    }
    // Only the name is judged here; whether the place can be written is left to
    // ZuEntryCheckScreenshotFile.
    if (!line.screenshot.empty() && !ZuCanWriteImageFormat(ZuImageFormatOf(line.screenshot.c_str()))) {
        const char* formats = ZuCanWriteImageFormat(ZuImageFormat::png)
                                  ? "screenshots are written as PNG or BMP; give a name ending in .png or .bmp"
                                  : "this build writes BMP screenshots only; give a name ending in .bmp";
        std::fprintf(stderr, "%s: %s: %s\n", program, line.screenshot.c_str(), formats);
        return 2;
    }
    return -1;
}

int ZuEntryCheckScreenshotFile(const char* program, const ZuCommandLine& line) {
    std::string reason;
    // With no screenshot asked for, the file check is not run. A pass holds only for this moment,
    // so ZuEntryFinish still handles a failed write.
    if (line.screenshot.empty() || ZuCheckWritableFile(line.screenshot.c_str(), &reason)) return -1;
    std::fprintf(stderr, "%s: %s: %s, so no screenshot could be written; nothing was drawn\n", program,
                 line.screenshot.c_str(), reason.c_str());
    return 1;
}

int ZuEntryCheckTextureFile(const char* program, const ZuCommandLine& line,
                            bool (*readable)(const char* path, std::string* reason)) {
    std::string reason;
    // readable is called only when a texture is named, and its reason becomes part of the message.
    if (line.texture.empty() || readable(line.texture.c_str(), &reason)) return -1;
    std::fprintf(stderr, "%s: --texture %s: %s; nothing was drawn\n", program, line.texture.c_str(), reason.c_str());
    return 1;
}

void ZuEntrySetTexturePlaces(const ZuCommandLine& line, const std::string& executableFolder) {
    if (!line.texture.empty()) {
        // A named texture is the only place tried, with no fall back to the demo's bitmap.
        ZuSetTexturePlaces({line.texture});
    } else {
        // For the folder /opt/z/bin and the default relative path, the places begin with
        // ./QM_VOLK.bmp, /opt/z/bin/QM_VOLK.bmp and /opt/z/share/zindrel/QM_VOLK.bmp.
        ZuSetTexturePlaces(ZuDataFilePlaces(kTextureFile, executableFolder, ZU_DATA_FROM_EXECUTABLE, ZU_INSTALLED_DATA));
    }
}

void ZuEntryStartSession(const ZuCommandLine& line) {
    ZuSessionSetFrameLimit(line.frames);
    ZuSessionSetMaxFps(line.maxFps);
    // ZuEntryFinish later fetches the captured image under the same condition, a screenshot name
    // that is not empty.
    ZuSessionSetCapture(!line.screenshot.empty());
    ZuSessionSetThreads(line.threads);
    ZuSessionSetFrameSize(line.size);
    ZuSessionStart();
}

int ZuEntryFinish(const char* program, const ZuCommandLine& line, const char* drawnBy, int result,
                  const char* failure) {
    int exitCode = result;
    // A failure does not end the function: a frame captured before it is still written, and the
    // summary still printed.
    if (failure) {
        std::fprintf(stderr, "%s: %s\n", program, failure);
        exitCode = 1;
    }
    std::string shot = "no screenshot";
    if (!line.screenshot.empty()) {
        ZuImage image;
        std::string reason;
        if (!ZuSessionCapturedImage(&image) || image.width <= 0 || image.height <= 0) {
            std::fprintf(stderr, "%s: no frame reached the window, so no screenshot was written\n", program);
            // Rows are packed at three bytes a pixel, so a 640 pixel wide image has a stride of
            // 1920 bytes.
            exitCode = 1;
        } else if (!ZuWriteImage(line.screenshot.c_str(), image.pixels.data(), image.width * 3, image.width,
                                 image.height, &reason)) {
            std::fprintf(stderr, "%s: %s: %s\n", program, line.screenshot.c_str(), reason.c_str());
            exitCode = 1;
        } else {
            shot = "screenshot " + line.screenshot;
        }
    }
    // Sends the reasons out ahead of the summary where both streams end in the same place.
    std::fflush(stderr);
    std::printf("%s\n", ZuEntrySummary(drawnBy, shot).c_str());
    if (!flushedStandardOutput()) exitCode = 1;
    return exitCode;
}

std::string ZuEntrySummary(const char* drawnBy, const std::string& shot) {
    const uint32_t frames = ZuSessionFrames();
    const double seconds = ZuSessionSeconds();
    // A run with no measured time reports 0.0 instead of dividing by zero; 300 frames in 2.5
    // seconds give 120.0.
    const double rate = seconds > 0.0 ? frames / seconds : 0.0;
    char line[160];
    std::snprintf(line, sizeof line, "zindrel (%s): %u frame%s, %.1f frames per second, ", drawnBy ? drawnBy : "?",
                  frames, frames == 1 ? "" : "s", rate);
    // shot is appended outside the fixed buffer, so a long screenshot path is not cut off.
    return line + shot;
}

std::string ZuEntryJoinArguments(int argc, const char* const* argv) {
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        // The space depends on the position, not on the text: the arguments a, an empty one and b
        // give two spaces between a and b.
        if (i > 1) joined += ' ';
        joined += argv[i] ? argv[i] : "";
    }
    return joined;
}
