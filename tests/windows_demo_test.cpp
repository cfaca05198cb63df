// The Windows program as a user meets it: its window, its close button and Alt+F4, its messages, exit codes
// and summary line on a redirected standard output, its frame limit, frame rate limit and screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace {

// The demo started from the build folder (where its texture is), its standard output and error in a pipe.
class DemoProcess {
public:
    explicit DemoProcess(const std::wstring& arguments) {
        wchar_t program[MAX_PATH];
        wchar_t folder[MAX_PATH];
        GetFullPathNameW(L"..\\zindrel.exe", MAX_PATH, program, nullptr);
        GetFullPathNameW(L"..", MAX_PATH, folder, nullptr);
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE write = nullptr;
        if (!CreatePipe(&output_, &write, &inherit, 0)) return;
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = write;
        startup.hStdError = write;
        std::wstring commandLine = L"\"" + std::wstring(program) + L"\" " + arguments;
        started_ = CreateProcessW(program, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, folder, &startup,
                                  &process_) != 0;
        CloseHandle(write);
    }
    ~DemoProcess() {
        if (started_) {
            if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
        if (output_) CloseHandle(output_);
    }
    DemoProcess(const DemoProcess&) = delete;
    DemoProcess& operator=(const DemoProcess&) = delete;

    bool started() const { return started_; }

    // The demo's window once it is shown with its client area fitted to width × height (640 × 480 unless
    // --size says otherwise), the last step before its frames; null after 30 seconds without.
    HWND window(LONG width = 640, LONG height = 480) const {
        for (int i = 0; i < 600; ++i) {
            for (HWND w = FindWindowW(L"Zindrel", nullptr); w; w = FindWindowExW(nullptr, w, L"Zindrel", nullptr)) {
                DWORD owner = 0;
                GetWindowThreadProcessId(w, &owner);
                RECT client{};
                if (owner == process_.dwProcessId && IsWindowVisible(w) && GetClientRect(w, &client) &&
                    client.right == width && client.bottom == height) {
                    waitForFrame(w);
                    return w;
                }
            }
            if (WaitForSingleObject(process_.hProcess, 50) != WAIT_TIMEOUT) return nullptr;
        }
        return nullptr;
    }

    // True once the program has ended, waiting up to the given time.
    bool ended(DWORD milliseconds) const {
        return WaitForSingleObject(process_.hProcess, milliseconds) == WAIT_OBJECT_0;
    }

    // Waits up to 30 seconds for the exit; its code (-1 when it did not end) and everything it wrote, with lines
    // ended by LF. The pipe
    // is drained while waiting, not read to its end, since processes the demo's start brings up (the desktop
    // of a fresh Wine session) may hold it open.
    int finish(std::string* text) {
        text->clear();
        bool ended = false;
        for (int waited = 0; waited < 30000 && !ended; waited += 20) {
            ended = WaitForSingleObject(process_.hProcess, 20) == WAIT_OBJECT_0;
            DWORD waiting = 0;
            while (PeekNamedPipe(output_, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
                char buffer[512];
                DWORD got = 0;
                const DWORD wanted = std::min<DWORD>(waiting, sizeof buffer);
                if (!ReadFile(output_, buffer, wanted, &got, nullptr) || got == 0) break;
                text->append(buffer, got);
            }
        }
        // The program writes text as Windows does, each line ended by CR LF.
        text->erase(std::remove(text->begin(), text->end(), '\r'), text->end());
        if (!ended) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return int(code);
    }

private:
    // Waits up to 10 seconds for the blue of a drawn frame in the client area's bottom-right corner.
    static void waitForFrame(HWND window) {
        HDC dc = GetDC(window);
        for (int i = 0; i < 200; ++i) {
            const COLORREF corner = GetPixel(dc, 630, 470);
            if (corner == RGB(0, 0, 255)) break;
            Sleep(50);
        }
        ReleaseDC(window, dc);
    }

    PROCESS_INFORMATION process_{};
    HANDLE output_ = nullptr;
    bool started_ = false;
};

void press(std::vector<INPUT>* inputs, WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    inputs->push_back(input);
}

// Alt+F4 to the window. Input reaches it through the window system, which may be slow to give it the focus
// on a busy machine: the keys are pressed again, up to three times, until the program ends.
void closeWithAltF4(DemoProcess& demo, HWND window) {
    std::vector<INPUT> keys;
    press(&keys, VK_MENU, false);
    press(&keys, VK_F4, false);
    press(&keys, VK_F4, true);
    press(&keys, VK_MENU, true);
    for (int attempt = 0; attempt < 3; ++attempt) {
        SetForegroundWindow(window);
        SendInput(UINT(keys.size()), keys.data(), sizeof(INPUT));
        if (demo.ended(5000)) break;
    }
}

// A left click at a point of the screen: the pointer moves there with the press and the release.
void click(POINT at) {
    INPUT inputs[3] = {};
    const DWORD flags[3] = {0, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
    for (int i = 0; i < 3; ++i) {
        inputs[i].type = INPUT_MOUSE;
        inputs[i].mi.dx = LONG(at.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1));
        inputs[i].mi.dy = LONG(at.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1));
        inputs[i].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | flags[i];
    }
    SendInput(3, inputs, sizeof(INPUT));
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A key held down for the window system while the object lives.
class HeldKey {
public:
    explicit HeldKey(WORD key) : key_(key) { send(false); }
    ~HeldKey() { send(true); }
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;

private:
    void send(bool up) {
        std::vector<INPUT> inputs;
        press(&inputs, key_, up);
        SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
    }
    WORD key_;
};

// The first bytes of a screenshot the demo wrote into the build folder, which is then removed; empty when
// there is no such file.
std::vector<unsigned char> takeScreenshotHead(const std::string& name, size_t count) {
    const std::string path = "../" + name;
    std::FILE* shot = std::fopen(path.c_str(), "rb");
    if (!shot) return {};
    std::vector<unsigned char> head(count);
    head.resize(std::fread(head.data(), 1, count, shot));
    std::fclose(shot);
    std::remove(path.c_str());
    return head;
}

}  // namespace

TEST(WindowsDemo, TheWindowClosesWithAltF4AndTheProgramSaysSoAndExitsZero) {
    DemoProcess demo(L"");
    ASSERT_TRUE(demo.started());
    HWND window = demo.window();
    ASSERT_NE(window, nullptr);
    wchar_t title[32] = L"";
    GetWindowTextW(window, title, 32);
    EXPECT_EQ(std::wstring(title), L"Zindrel");
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right - client.left, 640);
    EXPECT_EQ(client.bottom - client.top, 480);

    closeWithAltF4(demo, window);
    std::string text;
    EXPECT_EQ(demo.finish(&text), 0) << text;
    EXPECT_TRUE(contains(text, "zindrel (win32): ")) << text;
    EXPECT_TRUE(contains(text, " frames per second, no screenshot\n")) << text;
}

TEST(WindowsDemo, TheCloseButtonClosesTheWindow) {
    DemoProcess demo(L"--screenshot closed.bmp");
    ASSERT_TRUE(demo.started());
    HWND window = demo.window();
    ASSERT_NE(window, nullptr);
    TITLEBARINFO bar{};
    bar.cbSize = sizeof bar;
    ASSERT_TRUE(GetTitleBarInfo(window, &bar));
    // The close button is the title bar's last element, one caption button wide, at its right end.
    const RECT& title = bar.rcTitleBar;
    ASSERT_LT(title.left, title.right);
    for (int attempt = 0; attempt < 3; ++attempt) {  // as for Alt+F4
        SetForegroundWindow(window);
        click(POINT{title.right - GetSystemMetrics(SM_CXSIZE) / 2, (title.top + title.bottom) / 2});
        if (demo.ended(5000)) break;
    }
    std::string text;
    EXPECT_EQ(demo.finish(&text), 0) << text;
    EXPECT_TRUE(contains(text, "screenshot closed.bmp\n")) << text;
    const std::vector<unsigned char> header = takeScreenshotHead("closed.bmp", 26);
    ASSERT_EQ(header.size(), 26u);
    EXPECT_EQ(header[0], 'B');
    EXPECT_EQ(header[18] | header[19] << 8, 640);
    EXPECT_EQ(header[22] | header[23] << 8, 480);
}

// The rightmost column of a 640 × 480 BMP screenshot in the build folder with a pixel other than the clear
// blue; the file is removed. -1 when it cannot be read or holds nothing but blue.
int rightmostDrawnColumn(const std::string& name) {
    const std::vector<unsigned char> file = takeScreenshotHead(name, 54 + 640 * 480 * 3);
    if (file.size() != 54 + 640 * 480 * 3) return -1;
    int rightmost = -1;
    for (int row = 0; row < 480; ++row) {
        for (int x = rightmost + 1; x < 640; ++x) {
            const unsigned char* p = &file[54 + (size_t(row) * 640 + size_t(x)) * 3];
            if (p[0] != 0xFF || p[1] != 0 || p[2] != 0) rightmost = x;
        }
    }
    return rightmost;
}

TEST(WindowsDemo, AHeldKeyMovesTheSecondPyramid) {
    // D moves the second copy one unit to the right a frame, as long as it is held. At 20 frames a second,
    // a third of a second of D moves it some six units; without D it stays where it starts.
    int right[2] = {-1, -1};
    for (int withKey = 0; withKey < 2; ++withKey) {
        const std::wstring name = withKey ? L"moved.bmp" : L"still.bmp";
        DemoProcess demo(L"--max-fps 20 --screenshot " + name);
        ASSERT_TRUE(demo.started());
        HWND window = demo.window();
        ASSERT_NE(window, nullptr);
        SetForegroundWindow(window);
        {
            std::unique_ptr<HeldKey> d(withKey ? new HeldKey('D') : nullptr);
            Sleep(350);
        }
        closeWithAltF4(demo, window);
        std::string text;
        ASSERT_EQ(demo.finish(&text), 0) << text;
        right[withKey] = rightmostDrawnColumn(withKey ? "moved.bmp" : "still.bmp");
    }
    ASSERT_GT(right[0], 320) << "the second pyramid lies right of the middle";
    EXPECT_GT(right[1], right[0] + 20);
}

TEST(WindowsDemo, FrameLimitAndFrameRateLimit) {
    const auto start = std::chrono::steady_clock::now();
    DemoProcess demo(L"--frames 30 --max-fps 100");
    ASSERT_TRUE(demo.started());
    std::string text;
    EXPECT_EQ(demo.finish(&text), 0) << text;
    // 30 frames at most 100 a second: 29 periods of 10 ms lie between the first and the last.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
    EXPECT_TRUE(contains(text, "zindrel (win32): 30 frames, ")) << text;
}

TEST(WindowsDemo, APngScreenshotGoesThroughTheSystemsEncoder) {
    DemoProcess demo(L"--frames 2 --screenshot two.png");
    ASSERT_TRUE(demo.started());
    std::string text;
    EXPECT_EQ(demo.finish(&text), 0) << text;
    EXPECT_TRUE(contains(text, "zindrel (win32): 2 frames, ")) << text;
    const std::vector<unsigned char> header = takeScreenshotHead("two.png", 24);
    ASSERT_EQ(header.size(), 24u);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(header[16] << 24 | header[17] << 16 | header[18] << 8 | header[19], 640);  // IHDR width
    EXPECT_EQ(header[20] << 24 | header[21] << 16 | header[22] << 8 | header[23], 480);
}

TEST(WindowsDemo, SizeSetsTheClientAreaAndTheScreenshot) {
    DemoProcess demo(L"--size 321x200 --frames 60 --max-fps 30 --screenshot sized.bmp");
    ASSERT_TRUE(demo.started());
    EXPECT_NE(demo.window(321, 200), nullptr) << "a window with a 321 × 200 client area";
    std::string text;
    EXPECT_EQ(demo.finish(&text), 0) << text;
    EXPECT_TRUE(contains(text, "zindrel (win32): 60 frames, ")) << text;
    const std::vector<unsigned char> header = takeScreenshotHead("sized.bmp", 26);
    ASSERT_EQ(header.size(), 26u);
    EXPECT_EQ(header[2] | header[3] << 8 | header[4] << 16, 54 + 964 * 200);  // rows padded to 4 bytes
    EXPECT_EQ(header[18] | header[19] << 8, 321);
    EXPECT_EQ(header[22] | header[23] << 8, 200);
}

TEST(WindowsDemo, OptionsAnswerAsOnLinuxAndRefuseWhatWindowsCannotDoBeforeTheFirstFrame) {
    struct Case {
        const wchar_t* arguments;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {L"--help", 0, "Usage: zindrel [options]\n"},
        {L"--version", 0, "zindrel "},
        {L"--frames nine", 2, "zindrel: --frames needs a whole number from 1 to 4294967295, not \"nine\"\n"},
        {L"--bogus", 2, "zindrel: unknown option \"--bogus\"\n"},
        {L"--size 9000x10", 2,
         "zindrel: --size needs WIDTHxHEIGHT, each side a whole number from 1 to 8192, not \"9000x10\"\n"},
        {L"--headless", 2, "zindrel: --headless is not available on Windows; the program draws in its window\n"},
        {L"--frames 1 --screenshot refused.jpg", 2,
         "refused.jpg: screenshots are written as PNG or BMP; give a name ending in .png or .bmp\n"},
        {L"--frames 1 --screenshot missing/shot.bmp", 1,
         "missing/shot.bmp: the directory missing does not exist, so no screenshot could be written"},
    };
    for (const Case& c : cases) {
        DemoProcess demo(c.arguments);
        ASSERT_TRUE(demo.started());
        std::string text;
        EXPECT_EQ(demo.finish(&text), c.exitCode) << text;
        EXPECT_TRUE(contains(text, c.says)) << text;
        EXPECT_FALSE(contains(text, "frames per second")) << "no frame is drawn: " << text;
    }
    EXPECT_TRUE(takeScreenshotHead("refused.jpg", 1).empty());
}
