// Process entry on Windows: reads the command line as the Linux entry does, then hands over to WinMain.
#include <cstdio>
#include <string>
#include <vector>

#include "app/demo_app.h"
#include "platform/entry.h"
#include "platform/win32.h"

#include <shellapi.h>
// The multimedia timer header still spells pointers with the 16-bit words that win32.h undoes.
#define near
#define far
#include <timeapi.h>
#undef near
#undef far

namespace {

constexpr ZuEntryTraits kTraits{"Windows", false};

// The program is built for the window subsystem, so it starts without a console. Output reaches a redirected
// standard output or error as it is; otherwise the console of the program that started this one, if any.
void reachParentConsole() {
    auto usable = [](DWORD which) {
        HANDLE handle = GetStdHandle(which);
        return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
    };
    const bool out = usable(STD_OUTPUT_HANDLE), err = usable(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    if (!out) std::freopen("CONOUT$", "w", stdout);
    if (!err) std::freopen("CONOUT$", "w", stderr);
}

std::string toUtf8(const wchar_t* text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) return std::string();
    std::string utf8(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), bytes, nullptr, nullptr);
    utf8.resize(size_t(bytes) - 1);
    return utf8;
}

// The arguments of the process as UTF-8, split as the C runtime splits them; the program named "zindrel".
std::vector<std::string> arguments() {
    std::vector<std::string> list{"zindrel"};
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return list;
    for (int i = 1; i < count; ++i) list.push_back(toUtf8(wide[i]));
    LocalFree(wide);
    return list;
}

// The folder of the running program, as UTF-8; empty when it cannot be found.
std::string executableFolder() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) return std::string();
        if (length < path.size()) break;
        if (path.size() >= 32768) return std::string();
        path.resize(path.size() * 2);
    }
    const std::string file = toUtf8(path.data());
    const size_t slash = file.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand) {
    reachParentConsole();
    const std::vector<std::string> list = arguments();
    std::vector<const char*> argv;
    for (const std::string& argument : list) argv.push_back(argument.c_str());
    const int argc = int(argv.size());
    const char* program = argv[0];

    ZuCommandLine line;
    int exitCode = ZuEntryReadCommandLine(argc, argv.data(), kTraits, &line);
    if (exitCode < 0) exitCode = ZuEntryCheckBeforeFirstFrame(program, line, kTraits);
    if (exitCode >= 0) {
        std::fflush(stdout);
        return exitCode;
    }

    exitCode = ZuEntryCheckScreenshotFile(program, line);
    if (exitCode < 0) exitCode = ZuEntryCheckTextureFile(program, line, ZuDemoTextureReadable);
    if (exitCode >= 0) {
        std::fflush(stdout);
        return exitCode;
    }
    ZuEntrySetTexturePlaces(line, executableFolder());

    // A frame rate limit waits between frames; the system's default timer steps are too coarse for it.
    const bool fineTimer = line.maxFps > 0 && timeBeginPeriod(1) == TIMERR_NOERROR;
    ZuEntryStartSession(line);
    ZuPresentWatchStart();
    std::string commandLine = ZuEntryJoinArguments(argc, argv.data());
    const int result = WinMain(instance, nullptr, commandLine.data(), showCommand);
    ZuPresentWatchStop();
    if (fineTimer) timeEndPeriod(1);
    // The app ends as after its window closed whether or not the window was ever made; a run that showed no
    // window failed.
    const char* failure =
        ZuPresentWindowShown() ? nullptr : "the window could not be created (no usable desktop); nothing was drawn";
    return ZuEntryFinish(program, line, "win32", result, failure);
}
