// The demo on a real X11 window under a private Xvfb: the window shows exactly the headless frame, a held
// key moves the second copy, the window manager's close request ends the program with code 0, a window
// destroyed from outside or a lost server ends it with one line, its summary, its screenshot and code 1,
// --window draws in the window, and a short run's screenshot equals the headless one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/x11_backend.h"
#include "support/x11/x11_probe.h"
#include "support/golden_frame.h"
#include "support/demo_harness.h"
#include "support/image_read.h"
#include "support/x11_fixture.h"
#include "support/temp_folder.h"
#include "support/xvfb_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for the demo to draw some frames after its window shows, also under a cross build's emulator.
const auto kDrawingTime = std::chrono::milliseconds(200 * ZU_TIME_SCALE);

// The demo program run as a child on the given display, its output kept in files; in the build folder
// unless told otherwise, and with its standard error closed when asked.
class DemoProcess {
public:
    DemoProcess(const std::string& display, const std::string& outputPrefix, std::vector<std::string> args = {},
                std::string program = ZU_DEMO_PROGRAM, const std::string& folder = ZU_BINARY_DIR,
                bool closeErrors = false)
        : out_(outputPrefix + ".out"), err_(outputPrefix + ".err") {
        std::remove(err_.c_str());
        pid_ = fork();
        if (pid_ != 0) return;
        setenv("DISPLAY", display.c_str(), 1);
        if (chdir(folder.c_str()) != 0) _exit(126);
        const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        if (closeErrors) {
            close(2);
        } else {
            dup2(open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        }
        std::vector<char*> argv;
        if (*ZU_DEMO_EMULATOR) argv.push_back(const_cast<char*>(ZU_DEMO_EMULATOR));  // a cross build's
        argv.push_back(program.data());
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ~DemoProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // The exit status once the program has ended by itself within the time, else -1.
    int waitForExit(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (pid_ > 0 && Clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    std::string errors() const { return read(err_); }
    std::string output() const { return read(out_); }

private:
    static std::string read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    pid_t pid_ = -1;
    std::string out_, err_;
};

uint64_t waitForWindow(ZuX11Probe& probe, const char* title) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        ZuX11Probe::Attributes a;
        const uint64_t id = probe.findWindow(title);
        if (id && probe.attributes(id, &a) && a.viewable) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

// Waits until the window shows a drawn frame: its bottom-right pixel has the clear colour, blue. A fixed pause
// is not enough where the program runs many times slower (under a sanitizer on a loaded machine).
bool waitForFrame(ZuX11Probe& probe, uint64_t id) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    std::vector<uint8_t> seen(640 * 480 * 3);
    while (Clock::now() < deadline) {
        if (probe.readPixels(id, seen.data(), 640 * 3, 640, 480)) {
            const uint8_t* corner = &seen[seen.size() - 3];
            if (corner[0] == 0xFF && corner[1] == 0 && corner[2] == 0) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

using X11Demo = ZuX11Test;

}  // namespace

TEST_F(X11Demo, WindowShowsTheHeadlessFrameAndAHeldKeyMovesTheSecondCopy) {
    const ZuBackend* x11 = connect();
    ASSERT_NE(x11, nullptr);
    ZuX11Probe probe(server.display().c_str());
    ASSERT_TRUE(probe.connected());
    {
        ZuDemoHarness harness(x11);
        ASSERT_TRUE(harness.inBuildFolder);
        ASSERT_NE(harness.window, nullptr);
        const uint64_t id = waitForWindow(probe, "Zindrel");
        ASSERT_NE(id, 0u);
        ZuX11Probe::Attributes a;
        ASSERT_TRUE(probe.attributes(id, &a));
        EXPECT_EQ(a.width, 640);
        EXPECT_EQ(a.height, 480);

        // Frame 2 with the clock held still is a stored golden frame: the window must show it exactly.
        harness.step();
        harness.step();
        ASSERT_TRUE(ZuX11BackendSync());
        std::vector<uint8_t> seen(640 * 480 * 3);
        ASSERT_TRUE(probe.readPixels(id, seen.data(), 640 * 3, 640, 480));
        const ZuFrameView frame = harness.frame();
        const ZuFrameView window{seen.data(), 640 * 3, frame.depth, 640, 480};
        EXPECT_EQ(ZuHashFrameColor(window), ZuHashFrameColor(frame)) << "the window differs from the colour buffer";
        EXPECT_TRUE(ZuMatchesGoldenFrame("demo_frame_0002", window));

        // Keys are read as they were when the last frame went out, or afresh once that is over a millisecond
        // ago: the pauses make each step read them afresh.
        ZuDemoHarness::useBackendKeys();
        if (!probe.setKey('D', true)) GTEST_SKIP() << "no XTEST on this machine";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        harness.step();
        ASSERT_TRUE(probe.setKey('D', false));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        harness.step();
        EXPECT_EQ(harness.demo->objectPosition.x, 11.0f) << "D held for exactly one frame";
        EXPECT_EQ(harness.demo->objectPosition.y, 5.0f);
        EXPECT_EQ(harness.demo->objectPosition.z, 15.0f);
    }
}

TEST_F(X11Demo, TheCloseButtonEndsTheProgramWithCodeZero) {
    ZuX11Probe probe(server.display().c_str());
    ASSERT_TRUE(probe.connected());
    DemoProcess demo(server.display(), std::string(ZU_BINARY_DIR) + "/tests/x11_demo_close");
    const uint64_t id = waitForWindow(probe, "Zindrel");
    ASSERT_NE(id, 0u) << demo.errors();
    ZuX11Probe::Attributes a;
    ASSERT_TRUE(probe.attributes(id, &a));
    EXPECT_EQ(a.width, 640);
    EXPECT_EQ(a.height, 480);
    EXPECT_EQ(a.minWidth, 640);
    EXPECT_EQ(a.maxHeight, 480);
    std::this_thread::sleep_for(kDrawingTime);
    ASSERT_TRUE(probe.requestClose(id));
    EXPECT_EQ(demo.waitForExit(std::chrono::seconds(20)), 0) << demo.errors();
    EXPECT_EQ(demo.errors(), "");
}

// A run ended from outside, by another client destroying the window or by the server going away: one line
// with the reason, the summary of the frames drawn, the screenshot of the last one, and code 1.
TEST_F(X11Demo, ARunEndedFromOutsideSaysWhyAndStillWritesItsScreenshot) {
    const struct {
        const char* name;
        bool stopServer;  // else the window is destroyed
        const char* reason;
    } cases[] = {
        {"destroyed", false, "the window was destroyed by another X client"},
        {"lost", true, "lost the connection to the X server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!server.running()) {
            std::string why;
            ASSERT_TRUE(server.start(1280, 1024, 24, {}, &why)) << why;
        }
        const std::string prefix = std::string(ZU_BINARY_DIR) + "/tests/x11_demo_" + c.name;
        std::remove((prefix + ".png").c_str());
        DemoProcess demo(server.display(), prefix, {"--screenshot", prefix + ".png"});
        {
            ZuX11Probe probe(server.display().c_str());
            ASSERT_TRUE(probe.connected());
            const uint64_t id = waitForWindow(probe, "Zindrel");
            ASSERT_NE(id, 0u) << demo.errors();
            ASSERT_TRUE(waitForFrame(probe, id)) << demo.errors();
            if (!c.stopServer) {
                ASSERT_TRUE(probe.destroyWindow(id));
            }
        }
        if (c.stopServer) server.stop();
        EXPECT_EQ(demo.waitForExit(std::chrono::seconds(20)), 1) << demo.errors();
        EXPECT_EQ(demo.errors(), std::string(ZU_DEMO_PROGRAM) + ": " + c.reason + "\n");
        const std::string summary = demo.output();
        EXPECT_EQ(summary.rfind("zindrel (x11): ", 0), 0u) << summary;
        EXPECT_EQ(summary.find("(x11): 0 frames"), std::string::npos) << summary;
        EXPECT_NE(summary.find("screenshot " + prefix + ".png\n"), std::string::npos) << summary;
        ZuImage shot;
        ASSERT_TRUE(ZuReadPng(prefix + ".png", &shot));
        EXPECT_EQ(shot.width, 640);
        EXPECT_EQ(shot.height, 480);
    }
}

TEST_F(X11Demo, WindowInsistsOnADisplayAndDrawsInIt) {
    const std::string prefix = std::string(ZU_BINARY_DIR) + "/tests/x11_demo_window";
    DemoProcess onWindow(server.display(), prefix, {"--window", "--frames", "3"});
    EXPECT_EQ(onWindow.waitForExit(std::chrono::seconds(30)), 0) << onWindow.errors();
    EXPECT_EQ(onWindow.output().rfind("zindrel (x11): 3 frames, ", 0), 0u) << onWindow.output();
    EXPECT_EQ(onWindow.errors(), "");
}

TEST_F(X11Demo, AClosedStandardErrorIsNotTakenByTheConnection) {
    // A copy of the program with no texture beside it has a message for standard error as it starts.
    ZuTempFolder folder("zindrel-closed-stream");
    ASSERT_FALSE(folder.path().empty());
    std::filesystem::copy_file(ZU_DEMO_PROGRAM, folder.file("zindrel"));
    std::filesystem::permissions(folder.file("zindrel"), std::filesystem::perms::owner_all);
    DemoProcess run(server.display(), folder.file("run"), {"--window", "--frames", "3"}, folder.file("zindrel"),
                    folder.path(), true);
    EXPECT_EQ(run.waitForExit(std::chrono::seconds(60)), 0) << run.output();
    EXPECT_EQ(run.output().rfind("zindrel (x11): 3 frames, ", 0), 0u) << run.output();
}

TEST_F(X11Demo, AServerThatNeverAnswersIsGivenUpAfterAFewSeconds) {
    ASSERT_EQ(kill(server.pid(), SIGSTOP), 0);  // it keeps its socket and takes connections, but says nothing
    const std::string prefix = std::string(ZU_BINARY_DIR) + "/tests/x11_demo_silent";
    const auto start = Clock::now();
    DemoProcess fallback(server.display(), prefix + "_default", {"--frames", "2", "--screenshot", prefix + ".png"});
    DemoProcess insists(server.display(), prefix + "_window", {"--window", "--frames", "2"});
    const int fallbackCode = fallback.waitForExit(std::chrono::seconds(30 * ZU_TIME_SCALE));
    const int insistsCode = insists.waitForExit(std::chrono::seconds(30 * ZU_TIME_SCALE));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    kill(server.pid(), SIGCONT);
    const std::string silent = "the X server of display \"" + server.display() +
                               "\" accepted the connection but did not answer within 5 seconds";
    EXPECT_EQ(fallbackCode, 0) << fallback.errors();
    EXPECT_NE(fallback.errors().find(silent + "; drawing headless\n"), std::string::npos) << fallback.errors();
    EXPECT_EQ(fallback.output().rfind("zindrel (headless): 2 frames, ", 0), 0u) << fallback.output();
    EXPECT_EQ(insistsCode, 1) << insists.errors();
    EXPECT_NE(insists.errors().find("--window: " + silent + "\n"), std::string::npos) << insists.errors();
    EXPECT_EQ(insists.output(), "");
    EXPECT_LT(seconds, 20.0 * ZU_TIME_SCALE) << "both ran side by side, each waiting its few seconds";
}

// At the default size, at one wider and taller than the server's 1280 × 1024 screen, and at a tiny one.
TEST_F(X11Demo, ScreenshotOfAShortRunEqualsTheHeadlessOne) {
    const struct {
        const char* size;  // null: the default
        int32_t width, height;
    } cases[] = {{nullptr, 640, 480}, {"1920x1080", 1920, 1080}, {"7x3", 7, 3}};
    for (const auto& c : cases) {
        const std::string prefix = std::string(ZU_BINARY_DIR) + "/tests/x11_demo_shot_" + (c.size ? c.size : "default");
        std::vector<std::string> sized;
        if (c.size) sized = {"--size", c.size};
        auto arguments = [&sized](std::vector<std::string> list) {
            list.insert(list.end(), sized.begin(), sized.end());
            return list;
        };
        DemoProcess onWindow(server.display(), prefix + "_x11",
                             arguments({"--frames", "3", "--screenshot", prefix + "_x11.png"}));
        ASSERT_EQ(onWindow.waitForExit(std::chrono::seconds(30)), 0) << onWindow.errors();
        EXPECT_NE(onWindow.output().find("(x11)"), std::string::npos) << onWindow.output();
        DemoProcess headless(server.display(), prefix + "_headless",
                             arguments({"--headless", "--frames", "3", "--screenshot", prefix + "_headless.png"}));
        ASSERT_EQ(headless.waitForExit(std::chrono::seconds(30)), 0) << headless.errors();

        // Three frames at the default size take well under the second after which the frame-rate text
        // would change; a large frame under an emulator may not, so there the text's cells are left out.
        ZuImage x11, local;
        ASSERT_TRUE(ZuReadPng(prefix + "_x11.png", &x11));
        ASSERT_TRUE(ZuReadPng(prefix + "_headless.png", &local));
        EXPECT_EQ(x11.width, c.width);
        EXPECT_EQ(x11.height, c.height);
        ASSERT_TRUE(x11.width == local.width && x11.height == local.height);
        if (c.size) {
            for (int32_t y = 0; y < 16 && y < c.height; ++y) {
                const size_t from = size_t(y) * size_t(c.width) * 3, cells = size_t(std::min(c.width, 8 * 12)) * 3;
                std::fill_n(x11.pixels.begin() + from, cells, 0);
                std::fill_n(local.pixels.begin() + from, cells, 0);
            }
        }
        EXPECT_TRUE(x11.pixels == local.pixels) << "compare " << prefix << "_x11.png with " << prefix << "_headless.png";
    }
}
