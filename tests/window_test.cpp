// Application shell: the window classes, window creation and sizing, the two loops and teardown.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/demo_app.h"
#include "app/win_class.h"
#include "platform/session.h"
#include "support/headless_fixture.h"

namespace {

using Window = ZuHeadlessTest;

HINSTANCE testInstance() {
    // The address of a function-local static is non-null and the same on every call, so the handle
    // given to registerClass can later be compared with the one stored in the class record.
    static int tag;
    return reinterpret_cast<HINSTANCE>(&tag);
}

struct Dispatched {
    UINT message;
    uint32_t framesBefore;  // frames presented when the message reached the window object
    HWND hwndField;         // the object's hwnd field at that moment
};

// The program's window, recording what its procedure receives.
class RecordingWindow : public ZuMyWinClass {
public:
    LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        // Recording comes before forwarding, so the frame count and the hwnd field are those from
        // before the base procedure reacts. For WM_DESTROY that is the state before running is
        // cleared.
        dispatched.push_back(Dispatched{message, ZuSessionFrames(), hwnd});
        return ZuMyWinClass::windowProc(window, message, wParam, lParam);
    }
    std::vector<UINT> messages() const {
        std::vector<UINT> out;
        for (const Dispatched& d : dispatched) out.push_back(d.message);
        return out;
    }
    std::vector<Dispatched> dispatched;
};

// What the window manager and the user do, frame by frame, through the present hook.
struct Script {
    HWND window = nullptr;
    // The hook numbers frames from 1, so leaving either field at 0 switches that action off.
    uint32_t postAtFrame = 0;   // three user messages are posted after this frame
    uint32_t closeAtFrame = 0;  // the close button is pressed after this frame
};

void runScript(void* user) {
    auto* script = static_cast<Script*>(user);
    // During the second present the counter still reads 1, so adding 1 gives 2 and matches a
    // postAtFrame of 2.
    const uint32_t frame = ZuSessionFrames() + 1;  // the hook runs inside the present being counted
    if (frame == script->postAtFrame) {
        for (UINT m = WM_USER + 1; m <= WM_USER + 3; ++m) PostMessageW(script->window, m, 0, 0);
    }
    // The request is queued rather than carried out inside the hook: a close asked for in present
    // 5 reaches the window when the counter already reads 5, not 4.
    if (frame == script->closeAtFrame) ZuHeadlessRequestClose(script->window);
}

// Comparing all four edges as one vector makes a failure print the whole rectangle.
std::vector<LONG> corners(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

TEST_F(Window, RegisterClassFillsTheRecordAndTeardownUnregistersIt) {
    // Allocated on the heap so that the destructor can run in mid-test and its effects on
    // currentWindow and the class registration can be checked afterwards.
    auto* window = new ZuMyWinClass();
    EXPECT_EQ(currentWindow, window);
    EXPECT_EQ(window->hwnd, nullptr);
    EXPECT_FALSE(window->running);
    EXPECT_EQ(window->demo, nullptr);
    EXPECT_TRUE(window->registerClass(testInstance()));
    const WNDCLASSW& c = window->windowClass;
    EXPECT_EQ(c.style, 3u);
    EXPECT_EQ(c.lpfnWndProc, &ZuWinClass::staticWindowProc);
    EXPECT_EQ(c.hbrBackground, GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(c.hCursor, LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(c.hIcon, LoadIconW(nullptr, IDI_APPLICATION));
    EXPECT_EQ(c.hInstance, testInstance());
    EXPECT_EQ(c.lpszMenuName, nullptr);
    EXPECT_EQ(std::u16string(c.lpszClassName), u"Zindrel");
    EXPECT_EQ(c.cbClsExtra, 0);
    EXPECT_EQ(c.cbWndExtra, 0);
    // A class name can be registered only once per instance, so a refused second attempt shows
    // that the first one took effect.
    EXPECT_EQ(RegisterClassW(&c), 0) << "the class is registered";
    EXPECT_TRUE(window->spareHook1());
    EXPECT_TRUE(window->spareHook2());
    // The qualified call bypasses virtual dispatch and runs the base version of init, not the
    // override that creates the demo.
    EXPECT_TRUE(window->ZuWinClass::init());

    delete window;
    EXPECT_EQ(currentWindow, nullptr);
    EXPECT_FALSE(UnregisterClassW(u"Zindrel", nullptr)) << "already unregistered by the destructor";
    EXPECT_EQ(ZuWinClass::staticWindowProc(nullptr, WM_NCCREATE, 0, 0), TRUE) << "no object: default handling";
}

TEST_F(Window, ClientAreaIsExactly640By480WithTheOuterCornerWhereCentringPutIt) {
    struct Case {
        int32_t screenWidth, screenHeight;
        LONG left, top;
    };
    // The corner is half of the screen size minus the client size, leaving the frame out of the
    // sum. For 1365x767 that is (1365 - 640) / 2 = 362 and (767 - 480) / 2 = 143, both rounded
    // down. A 600x400 screen is smaller than the client area, so the corner goes negative: -20,
    // -40.
    for (const Case& c : {Case{1920, 1080, 640, 300}, Case{1365, 767, 362, 143}, Case{600, 400, -20, -40}}) {
        ZuHeadlessSetScreenSize(c.screenWidth, c.screenHeight);
        auto* window = new RecordingWindow();
        window->registerClass(testInstance());
        ASSERT_TRUE(window->createMainWindow());
        EXPECT_TRUE(window->running);
        EXPECT_EQ(window->width, 640);
        EXPECT_EQ(window->height, 480);
        RECT client, outer;
        ASSERT_TRUE(GetClientRect(window->hwnd, &client));
        ASSERT_TRUE(GetWindowRect(window->hwnd, &outer));
        EXPECT_EQ(corners(client), (std::vector<LONG>{0, 0, 640, 480}));
        // The frame adds 8 on the left, right and bottom and 31 on top, so the outer size is
        // 656x519. It grows right and down from the corner: the first case spans 640, 300 to 1296,
        // 819.
        EXPECT_EQ(corners(outer), (std::vector<LONG>{c.left, c.top, c.left + 8 + 640 + 8, c.top + 31 + 480 + 8}))
            << "frame and caption around it";
        ZuHeadlessWindowInfo info;
        ASSERT_TRUE(ZuHeadlessWindow(window->hwnd, &info));
        EXPECT_TRUE(info.visible);
        EXPECT_STREQ(info.title, "Zindrel");

        // The creation messages reached the object before CreateWindowExW returned.
        ASSERT_GE(window->dispatched.size(), 2u);
        EXPECT_EQ(window->dispatched[0].message, UINT(WM_NCCREATE));
        EXPECT_EQ(window->dispatched[1].message, UINT(WM_CREATE));
        // The field is filled only from the return value of CreateWindowExW, so code handling
        // creation messages has to use the window parameter instead.
        EXPECT_EQ(window->dispatched[1].hwndField, nullptr);

        // DestroyWindow sends its messages synchronously to the object, so it has to come before
        // the delete. The destructor then unregisters the class, which lets the next case register
        // the same name.
        DestroyWindow(window->hwnd);
        delete window;
    }
}

TEST_F(Window, TheRunsFrameSizeIsTheClientAreaTheDeviceAndTheLensAspect) {
    // Has to be set before createMainWindow, which takes the client size from it. The aspect of
    // 321x200 is 1.605 against 1.333 for 640x480, so a lens still using the default size would
    // fail the comparison.
    ZuSessionSetFrameSize(ZuFrameSize{321, 200});
    auto* window = new ZuMyWinClass();
    window->registerClass(testInstance());
    ASSERT_TRUE(window->createMainWindow());
    ASSERT_TRUE(window->init());
    RECT client;
    ASSERT_TRUE(GetClientRect(window->hwnd, &client));
    EXPECT_EQ(corners(client), (std::vector<LONG>{0, 0, 321, 200}));
    const ZuDevice* device = window->demo->device;
    EXPECT_EQ(device->width, 321);
    EXPECT_EQ(device->height, 200);
    ZuMatrix lens;
    ZuMatrixPerspectiveFov(&lens, 0.7853982f, 321.0f / 200.0f, 10.0f, 110.0f);
    // A bytewise comparison allows no rounding tolerance: the device has to build its projection
    // from exactly these arguments.
    EXPECT_EQ(std::memcmp(lens.m, device->projection.m, sizeof lens.m), 0);
    // The frame size belongs to the session, not the window, so the default is put back here.
    ZuSessionSetFrameSize(ZuFrameSize());
    DestroyWindow(window->hwnd);
    delete window;
}

TEST_F(Window, InitCreatesTheDemoOnceAndBindsItsDevice) {
    auto* window = new ZuMyWinClass();
    window->registerClass(testInstance());
    ASSERT_TRUE(window->createMainWindow());
    ASSERT_TRUE(window->init());
    ZuDemoApp* demo = window->demo;
    ASSERT_NE(demo, nullptr);
    ASSERT_NE(demo->device, nullptr);
    EXPECT_EQ(demo->device->hwnd, window->hwnd);
    EXPECT_TRUE(window->init());
    EXPECT_EQ(window->demo, demo) << "a second init creates nothing";
    DestroyWindow(window->hwnd);
    delete window;
}

TEST_F(Window, WindowProcStopsTheLoopOnDestroyAndPassesTheRestOn) {
    ZuMyWinClass window;
    // Set by hand because no window is created here; otherwise the later check for false would
    // prove nothing.
    window.running = true;
    EXPECT_EQ(window.windowProc(nullptr, WM_DESTROY, 0, 0), 0);
    EXPECT_FALSE(window.running);
    MSG msg{};
    // PM_REMOVE also takes the quit message off the thread's queue, where a later message loop
    // would otherwise find it.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(window.windowProc(nullptr, WM_NCCREATE, 0, 0), TRUE) << "the default procedure's answer";
    EXPECT_TRUE(window.spareHook1());
    EXPECT_TRUE(window.spareHook2());
}

TEST_F(Window, WaitingMessagesAreAllHandledBeforeTheNextFrameAndNoFrameFollowsDestroy) {
    auto* window = new RecordingWindow();
    window->registerClass(testInstance());
    ASSERT_TRUE(window->createMainWindow());
    window->init();
    Script script{window->hwnd, 2, 5};
    ZuHeadlessSetPresentHook(runScript, &script);
    // Drops the creation messages, so index 0 is the first message handled by run.
    window->dispatched.clear();

    EXPECT_FALSE(window->run());
    ZuHeadlessSetPresentHook(nullptr, nullptr);
    EXPECT_FALSE(window->running);
    // Default handling of WM_CLOSE destroys the window, which sends the last two messages. WM_QUIT
    // is missing because it is posted to the thread and reaches no window procedure.
    EXPECT_EQ(window->messages(), (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_CLOSE, WM_DESTROY,
                                                     WM_NCDESTROY}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(window->dispatched[size_t(i)].framesBefore, 2u) << "between frames 2 and 3";
    // Index 4 is WM_DESTROY, after three user messages and WM_CLOSE.
    EXPECT_EQ(window->dispatched[4].framesBefore, 5u);
    EXPECT_EQ(ZuSessionFrames(), 5u) << "no frame after WM_DESTROY";
    delete window;
}

TEST_F(Window, FrameLimitClosesThroughTheWindowManagerPath) {
    ZuSessionSetFrameLimit(3);
    auto* window = new RecordingWindow();
    window->registerClass(testInstance());
    window->createMainWindow();
    window->init();
    window->dispatched.clear();
    EXPECT_FALSE(window->run());
    // The same sequence as after the close button, so teardown has a single path whether the user
    // or the frame limit ends the run.
    EXPECT_EQ(window->messages(), (std::vector<UINT>{WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(ZuSessionFrames(), 3u);
    delete window;
    ZuSessionSetFrameLimit(0);
}

TEST_F(Window, CreationFailureStillMakesTheDemoButDrawsNothing) {
    ZuHeadlessFailNextWindow();
    auto* window = new ZuMyWinClass();
    window->registerClass(testInstance());
    EXPECT_FALSE(window->createMainWindow());
    EXPECT_EQ(window->hwnd, nullptr);
    EXPECT_FALSE(window->running);
    // init succeeds even without a window, so its result says nothing about whether one exists.
    EXPECT_TRUE(window->init());
    ASSERT_NE(window->demo, nullptr);
    ASSERT_NE(window->demo->device, nullptr);
    EXPECT_EQ(window->demo->device->colorBits, nullptr) << "a null window leaves the device unbound";
    // running was never set, so run returns without presenting a frame.
    EXPECT_FALSE(window->run());
    EXPECT_EQ(ZuSessionFrames(), 0u);
    delete window;  // frees the demo and its device; the leak checker of the sanitizer build watches this
}

TEST_F(Window, PlainLoopDispatchesUntilTheWindowIsDestroyed) {
    ZuWinClass plain;
    plain.registerClass(testInstance());
    ASSERT_TRUE(plain.createMainWindow());
    // Both messages are already waiting when run starts, so no present hook is needed; the base
    // loop presents no frames that could trigger one.
    PostMessageW(plain.hwnd, WM_USER, 0, 0);
    ZuHeadlessRequestClose(plain.hwnd);
    EXPECT_FALSE(plain.run());
    EXPECT_FALSE(plain.running);
    RECT rect;
    // The hwnd field still holds the old handle value, so the failed call, not a null field, shows
    // that the window is gone.
    EXPECT_FALSE(GetClientRect(plain.hwnd, &rect)) << "destroyed by the close";
    EXPECT_EQ(ZuSessionFrames(), 0u);
}
