// Platform layer: window classes, windows, message queues, metrics, keyboard, ticks and text conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/win32.h"
#include "support/headless_fixture.h"

namespace {

using Platform = ZuHeadlessTest;

// The headless frame: 8 pixels at the sides and bottom, 31 at the top with the caption.
constexpr int kLeft = 8, kTop = 31, kRight = 8, kBottom = 8;

// Answers FALSE to WM_NCCREATE, which refuses the window before WM_CREATE is sent. The message is
// recorded first, so the refused step itself still shows up in the sequence the test compares.
LRESULT CALLBACK refuseCreation(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    zuRecorded.push_back(ZuRecordedMessage{hwnd, message, wParam, lParam});
    if (message == WM_NCCREATE) return FALSE;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Lets WM_NCCREATE through to the default procedure and fails one step later. By then creation has
// gone far enough that the teardown includes WM_DESTROY as well as WM_NCDESTROY.
LRESULT CALLBACK failCreate(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    zuRecorded.push_back(ZuRecordedMessage{hwnd, message, wParam, lParam});
    if (message == WM_CREATE) return -1;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// What WM_CREATE carried, read while the message is being handled.
LPVOID createParam = nullptr;

LRESULT CALLBACK keepCreateParam(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    zuRecorded.push_back(ZuRecordedMessage{hwnd, message, wParam, lParam});
    // For WM_CREATE, lParam points to a structure that is only valid during the call. The record
    // keeps just the raw pointer value, so the parameter has to be copied out here and not read
    // from zuRecorded afterwards.
    if (message == WM_CREATE) createParam = reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Registers a class with nothing but a name and a procedure; every other field stays zero. Returns
// 0 when the registry refuses it. A class registered here is removed again by name, which works
// only once its windows are destroyed.
ATOM registerWith(const char16_t* name, WNDPROC procedure) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.lpszClassName = name;
    return RegisterClassW(&windowClass);
}

}  // namespace

TEST_F(Platform, ClassRegistryRejectsMissingAndDuplicateNamesAndHoldsClassesInUse) {
    WNDCLASSW noProcedure{};
    noProcedure.lpszClassName = u"NoProcedure";
    EXPECT_EQ(RegisterClassW(nullptr), 0);
    EXPECT_EQ(RegisterClassW(&noProcedure), 0);

    const ATOM atom = ZuRegisterRecordingClass();
    EXPECT_NE(atom, 0);
    EXPECT_EQ(ZuRegisterRecordingClass(), 0) << "registered twice";
    EXPECT_EQ(registerWith(u"ZURECORDING", DefWindowProcW), 0) << "class names ignore ASCII case";

    EXPECT_EQ(CreateWindowExW(0, u"Unregistered", u"x", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(CreateWindowExW(0, nullptr, u"x", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr), nullptr);
    // Both failed creations must stop at the class lookup. The recording class is registered at
    // this point, so if either call had fallen back to it, messages would have been recorded.
    EXPECT_EQ(zuRecorded.size(), 0u);

    // The atom travels in the class name argument as a small integer cast to a pointer, so the
    // lookup must recognise it before treating the argument as a string.
    HWND byAtom = CreateWindowExW(0, MAKEINTRESOURCEW(atom), u"x", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(byAtom, nullptr);
    // The order matters: the class is refused while its window lives, goes once the window is
    // destroyed, and a second removal fails because nothing is left under the name.
    EXPECT_FALSE(UnregisterClassW(zuRecordingClass, nullptr)) << "a window of the class exists";
    EXPECT_TRUE(DestroyWindow(byAtom));
    EXPECT_TRUE(UnregisterClassW(zuRecordingClass, nullptr));
    EXPECT_FALSE(UnregisterClassW(zuRecordingClass, nullptr));
    EXPECT_NE(ZuRegisterRecordingClass(), 0) << "the name is free again";
}

TEST_F(Platform, CreationSendsItsMessagesSynchronouslyAndShowAndUpdateFollow) {
    registerWith(u"KeepParam", keepCreateParam);
    int param = 7;
    HWND hwnd = CreateWindowExW(0, u"KeepParam", u"Title", WS_OVERLAPPEDWINDOW, 100, 50, 320, 240, nullptr,
                                nullptr, nullptr, &param);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(ZuRecordedMessages(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
    for (const ZuRecordedMessage& m : zuRecorded) EXPECT_EQ(m.hwnd, hwnd);
    EXPECT_EQ(createParam, &param);
    // Entries 2 and 3 are the WM_SIZE and WM_MOVE of the sequence above. The size passed to
    // creation is the outer one, so the client area is 320 − 16 = 304 by 240 − 39 = 201, and its
    // origin is (108, 81).
    EXPECT_EQ(zuRecorded[2].lParam, MAKELPARAM(320 - kLeft - kRight, 240 - kTop - kBottom));
    EXPECT_EQ(zuRecorded[3].lParam, MAKELPARAM(100 + kLeft, 50 + kTop)) << "client origin on the screen";

    ZuHeadlessWindowInfo info;
    ASSERT_TRUE(ZuHeadlessWindow(hwnd, &info));
    EXPECT_FALSE(info.visible);
    EXPECT_STREQ(info.title, "Title");

    zuRecorded.clear();
    // ShowWindow returns whether the window was visible before, not whether the call succeeded.
    // That is why the first call gives FALSE and the later one TRUE.
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW)) << "it was hidden before";
    EXPECT_TRUE(UpdateWindow(hwnd));
    // Showing leaves the window needing one paint, and the first update delivers it synchronously.
    // This second update finds nothing to paint and must send no message.
    EXPECT_TRUE(UpdateWindow(hwnd));
    EXPECT_EQ(ZuRecordedMessages(), (std::vector<UINT>{WM_SHOWWINDOW, WM_PAINT})) << "one paint after showing";
    ASSERT_TRUE(ZuHeadlessWindow(hwnd, &info));
    EXPECT_TRUE(info.visible);
    EXPECT_TRUE(ShowWindow(hwnd, SW_SHOW));
    EXPECT_TRUE(DestroyWindow(hwnd));
    UnregisterClassW(u"KeepParam", nullptr);
}

TEST_F(Platform, RefusedOrFailedCreationReturnsNullAndLeavesNothing) {
    registerWith(u"Refuse", refuseCreation);
    EXPECT_EQ(CreateWindowExW(0, u"Refuse", u"x", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr), nullptr);
    // No WM_DESTROY appears here, since WM_CREATE was never reached. Code that releases in
    // WM_DESTROY what it set up in WM_CREATE therefore stays balanced.
    EXPECT_EQ(ZuRecordedMessages(), (std::vector<UINT>{WM_NCCREATE, WM_NCDESTROY}));

    zuRecorded.clear();
    registerWith(u"FailCreate", failCreate);
    EXPECT_EQ(CreateWindowExW(0, u"FailCreate", u"x", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(ZuRecordedMessages(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));

    zuRecorded.clear();
    ZuRegisterRecordingClass();
    // Makes the back end fail once. The empty record afterwards shows that the native window is
    // made before WM_NCCREATE is sent, so the procedure never sees a handle without one behind it.
    ZuHeadlessFailNextWindow();
    EXPECT_EQ(ZuCreateRecordingWindow(), nullptr);
    EXPECT_TRUE(zuRecorded.empty()) << "no message for a window the back end could not make";
    HWND next = ZuCreateRecordingWindow();
    EXPECT_NE(next, nullptr) << "only the next creation fails";
    DestroyWindow(next);
    UnregisterClassW(u"Refuse", nullptr);
    UnregisterClassW(u"FailCreate", nullptr);
}

TEST_F(Platform, OuterRectangleAddsTheFrameAndSetWindowPosResizesWithoutMoving) {
    ZuHeadlessSetScreenSize(1366, 768);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1366);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_EQ(GetSystemMetrics(42), 0);

    ZuRegisterRecordingClass();
    HWND hwnd = ZuCreateRecordingWindow(100, 50, 320, 240);
    ASSERT_NE(hwnd, nullptr);
    RECT client, window;
    ASSERT_TRUE(GetClientRect(hwnd, &client));
    ASSERT_TRUE(GetWindowRect(hwnd, &window));
    // Client rectangles start at (0, 0) and give the inner size, here 304 by 201. Window
    // rectangles are in screen coordinates, so right and bottom are position plus outer size: 100
    // + 320 = 420 and 50 + 240 = 290.
    EXPECT_EQ((std::vector<LONG>{client.left, client.top, client.right, client.bottom}),
              (std::vector<LONG>{0, 0, 320 - kLeft - kRight, 240 - kTop - kBottom}));
    EXPECT_EQ((std::vector<LONG>{window.left, window.top, window.right, window.bottom}),
              (std::vector<LONG>{100, 50, 420, 290}));

    zuRecorded.clear();
    // SWP_NOMOVE makes the two zeros for the position meaningless: the window stays at (100, 50)
    // and ends at (600, 450). As only the size changes, WM_SIZE is the single message expected.
    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    GetClientRect(hwnd, &client);
    GetWindowRect(hwnd, &window);
    EXPECT_EQ(client.right, 500 - kLeft - kRight);
    EXPECT_EQ(client.bottom, 400 - kTop - kBottom);
    EXPECT_EQ((std::vector<LONG>{window.left, window.top, window.right, window.bottom}),
              (std::vector<LONG>{100, 50, 600, 450}));
    EXPECT_EQ(ZuRecordedMessages(), (std::vector<UINT>{WM_SIZE}));
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
    // The pixels of the client area must follow the resize too, giving 484 by 361. A stale buffer
    // would still have the old 304 by 201.
    ASSERT_TRUE(ZuHeadlessClientPixels(hwnd, &pixels, &width, &height));
    EXPECT_EQ(width, 500 - kLeft - kRight);
    EXPECT_EQ(height, 400 - kTop - kBottom);

    zuRecorded.clear();
    // Here the zero size is ignored and 500 by 400 is kept, so right is −20 + 500 = 480 and bottom
    // 30 + 400 = 430. Negative positions are valid and not clamped to the screen.
    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, -20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    GetWindowRect(hwnd, &window);
    EXPECT_EQ((std::vector<LONG>{window.left, window.top, window.right, window.bottom}),
              (std::vector<LONG>{-20, 30, 480, 430}));
    EXPECT_EQ(ZuRecordedMessages(), (std::vector<UINT>{WM_MOVE}));

    // A size smaller than the frame leaves an empty client area, never a negative one.
    SetWindowPos(hwnd, nullptr, 0, 0, 3, 3, SWP_NOMOVE);
    // Subtracting the frame from 3 by 3 would give −13 by −36; both are held at 0.
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 0);
    EXPECT_EQ(client.bottom, 0);
    DestroyWindow(hwnd);
}

TEST_F(Platform, PeekLeavesGetRemovesAndFiltersSelectTheWindowAndRange) {
    ZuRegisterRecordingClass();
    HWND a = ZuCreateRecordingWindow();
    HWND b = ZuCreateRecordingWindow();
    ASSERT_TRUE(PostMessageW(a, WM_USER + 1, 11, 12));
    ASSERT_TRUE(PostMessageW(b, WM_USER + 2, 0, 0));
    // A null window is a valid target for posting. Such a message belongs to no window, so the
    // reads filtered on a window below pass over it.
    ASSERT_TRUE(PostMessageW(nullptr, WM_USER + 3, 0, 0));
    ASSERT_TRUE(PostMessageW(a, WM_USER + 4, 0, 0));

    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, a, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, UINT(WM_USER + 1));
    ASSERT_TRUE(PeekMessageW(&msg, a, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, UINT(WM_USER + 1)) << "peeking without removal leaves it queued";
    ASSERT_EQ(GetMessageW(&msg, a, 0, 0), 1);
    EXPECT_EQ(msg.hwnd, a);
    EXPECT_EQ(msg.wParam, 11u);
    EXPECT_EQ(msg.lParam, 12);
    // Equal bounds select exactly one message number, while two zeros, as above, mean no range
    // filter at all.
    ASSERT_TRUE(PeekMessageW(&msg, a, WM_USER + 4, WM_USER + 4, PM_NOREMOVE));
    EXPECT_EQ(msg.message, UINT(WM_USER + 4));
    EXPECT_FALSE(PeekMessageW(&msg, a, WM_USER + 5, WM_USER + 9, PM_NOREMOVE));

    // Without a window filter every queue is read in posting order.
    std::vector<UINT> order;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) order.push_back(msg.message);
    // Message 1 was removed by GetMessageW, but message 4 was only peeked at and is still queued.
    // The messages of b, of no window and of a come out interleaved as they were posted.
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 2, WM_USER + 3, WM_USER + 4}));

    zuRecorded.clear();
    PostMessageW(b, WM_USER + 5, 1, 2);
    ASSERT_EQ(GetMessageW(&msg, b, 0, 0), 1);
    EXPECT_EQ(DispatchMessageW(&msg), 0);
    ASSERT_EQ(zuRecorded.size(), 1u);
    EXPECT_EQ(zuRecorded[0].hwnd, b);
    EXPECT_EQ(zuRecorded[0].message, UINT(WM_USER + 5));
    EXPECT_EQ(zuRecorded[0].wParam, 1u);
    EXPECT_EQ(zuRecorded[0].lParam, 2);
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST_F(Platform, QuitReachesAWindowFilteredLoopAfterItsQueuedMessages) {
    ZuRegisterRecordingClass();
    HWND hwnd = ZuCreateRecordingWindow();
    PostMessageW(hwnd, WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG msg{};
    ASSERT_EQ(GetMessageW(&msg, hwnd, 0, 0), 1);
    EXPECT_EQ(msg.message, UINT(WM_USER));
    // The range admits only WM_USER, yet the quit is reported. It was held back until the window's
    // own queued message had been taken, so a loop finishes its work before it ends.
    ASSERT_TRUE(PeekMessageW(&msg, hwnd, WM_USER, WM_USER, PM_NOREMOVE)) << "quit passes every filter";
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    // Zero is the result that ends a message loop. The exit code given to PostQuitMessage arrives
    // in wParam, and the window is null although the call filtered on one.
    EXPECT_EQ(GetMessageW(&msg, hwnd, 0, 0), 0);
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_FALSE(PeekMessageW(&msg, hwnd, 0, 0, PM_NOREMOVE)) << "taken once";
    // Headless, nothing can ever arrive: waiting fails instead of hanging.
    EXPECT_EQ(GetMessageW(&msg, hwnd, 0, 0), -1);
    DestroyWindow(hwnd);
}

TEST_F(Platform, CloseRequestBecomesWmCloseWhichDestroysTheWindow) {
    ZuRegisterRecordingClass();
    HWND hwnd = ZuCreateRecordingWindow();
    PostMessageW(hwnd, WM_USER, 0, 0);
    ZuHeadlessRequestClose(hwnd);
    zuRecorded.clear();

    MSG msg{};
    std::vector<UINT> got;
    // Peeking first keeps GetMessageW from being called on an empty queue, where it would return
    // −1. Dispatching WM_CLOSE destroys the window, after which peeking on its handle fails and
    // the loop ends.
    while (PeekMessageW(&msg, hwnd, 0, 0, PM_NOREMOVE)) {
        ASSERT_EQ(GetMessageW(&msg, hwnd, 0, 0), 1);
        got.push_back(msg.message);
        DispatchMessageW(&msg);
    }
    EXPECT_EQ(got, (std::vector<UINT>{WM_USER, WM_CLOSE}));
    // WM_DESTROY and WM_NCDESTROY are missing from the messages fetched above because they are
    // sent straight to the procedure during the dispatch of WM_CLOSE and never queued.
    EXPECT_EQ(ZuRecordedMessages(), (std::vector<UINT>{WM_USER, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    RECT rect;
    EXPECT_FALSE(GetClientRect(hwnd, &rect)) << "the handle is gone";
    EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
    EXPECT_FALSE(DestroyWindow(hwnd));
}

TEST_F(Platform, NullAndUnknownHandlesFailEverywhere) {
    // A non-null value that belongs to no window. Each function has to look the handle up before
    // using it, since following this pointer could crash.
    HWND unknown = reinterpret_cast<HWND>(uintptr_t(0x5A5A5A50));
    for (HWND h : {HWND(nullptr), unknown}) {
        RECT rect{1, 2, 3, 4};
        MSG msg{};
        EXPECT_FALSE(DestroyWindow(h));
        EXPECT_FALSE(ShowWindow(h, SW_SHOW));
        EXPECT_FALSE(UpdateWindow(h));
        EXPECT_FALSE(GetClientRect(h, &rect));
        EXPECT_FALSE(GetWindowRect(h, &rect));
        EXPECT_FALSE(SetWindowPos(h, nullptr, 0, 0, 10, 10, 0));
        EXPECT_EQ(DefWindowProcW(h, WM_CLOSE, 0, 0), 0);
        EXPECT_EQ(GetDC(h), nullptr);
        EXPECT_EQ(ReleaseDC(h, nullptr), 0);
        msg.hwnd = h;
        msg.message = WM_USER;
        EXPECT_EQ(DispatchMessageW(&msg), 0);
        EXPECT_EQ(ZuPlatformNativeWindow(h), nullptr);
    }
    MSG msg{};
    // Only the unknown handle is tried here: null would be accepted, because it means a message
    // for no window when posting and no filter when reading.
    EXPECT_FALSE(PostMessageW(unknown, WM_USER, 0, 0));
    EXPECT_FALSE(PeekMessageW(&msg, unknown, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetMessageW(&msg, unknown, 0, 0), -1);
    EXPECT_FALSE(PeekMessageW(nullptr, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetMessageW(nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(DispatchMessageW(nullptr), 0);
    EXPECT_FALSE(TranslateMessage(nullptr));
    EXPECT_EQ(CreateWindowExW(0, zuRecordingClass, nullptr, 0, 0, 0, 9, 9, unknown, nullptr, nullptr, nullptr),
              nullptr);
}

TEST_F(Platform, PostedMessagesStopAtTheQueueLimit) {
    ZuRegisterRecordingClass();
    HWND hwnd = ZuCreateRecordingWindow();
    // The bound of 20000 ends the loop even if the queue had no limit. Creation sends its messages
    // directly instead of posting them, so the queue starts empty and the count is the full limit.
    int accepted = 0;
    while (accepted < 20000 && PostMessageW(hwnd, WM_USER, 0, 0)) ++accepted;
    EXPECT_EQ(accepted, 10000);
    DestroyWindow(hwnd);
    ZuDrainMessages();
}

TEST_F(Platform, ExtremeGeometryIsClampedNotOverflowed) {
    ZuRegisterRecordingClass();
    // With y and height both at INT32_MAX, adding them in 32 bits would wrap to −2 and put the
    // bottom above the top. The negative width must likewise not put the right edge left of the
    // left one.
    HWND hwnd = ZuCreateRecordingWindow(INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX);
    ASSERT_NE(hwnd, nullptr);
    RECT window;
    ASSERT_TRUE(GetWindowRect(hwnd, &window));
    EXPECT_LE(window.left, window.right);
    EXPECT_LE(window.top, window.bottom);
    EXPECT_TRUE(SetWindowPos(hwnd, nullptr, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, 0));
    ASSERT_TRUE(GetWindowRect(hwnd, &window));
    EXPECT_LE(window.left, window.right);
    DestroyWindow(hwnd);
}

TEST_F(Platform, KeysReadAsHeldOnlyWhileHeld) {
    EXPECT_EQ(GetAsyncKeyState('W'), 0);
    ZuHeadlessSetKey('W', true);
    EXPECT_EQ(uint16_t(GetAsyncKeyState('W')) & 0x8000, 0x8000);
    EXPECT_EQ(GetAsyncKeyState('S'), 0);
    ZuHeadlessSetKey('W', false);
    // The whole value must be zero after the release, not just the top bit that marks a held key.
    // No trace of the earlier press is kept.
    EXPECT_EQ(GetAsyncKeyState('W'), 0);
    for (int key : {-1, 0, 255, 256, 100000}) EXPECT_EQ(GetAsyncKeyState(key), 0) << key;
}

TEST_F(Platform, TickCounterCanBeSetFrozenAndWraps) {
    ZuHeadlessSetTicks(5000);
    ZuHeadlessFreezeTicks(true);
    EXPECT_EQ(GetTickCount(), 5000u);
    EXPECT_EQ(GetTickCount(), 5000u);
    ZuHeadlessSetTicks(0xFFFFFFFFu);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFFFu);
    ZuHeadlessFreezeTicks(false);
    ZuHeadlessSetTicks(0xFFFFFFFFu);
    // With the counter running, time may pass between setting and reading it. Five milliseconds
    // later it would read 4, so the check accepts the largest value or anything in the first
    // second after the wrap.
    const DWORD before = GetTickCount();
    EXPECT_TRUE(before == 0xFFFFFFFFu || before < 1000u) << "runs on and wraps to small values";
}

TEST_F(Platform, CursorCountAndStockCursorAndIcon) {
    // ShowCursor returns the updated count. Taking the start from a first call makes the test
    // independent of the initial count, and the two calls cancel out.
    const int start = ShowCursor(TRUE);
    EXPECT_EQ(ShowCursor(FALSE), start - 1);
    EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr);
    EXPECT_NE(LoadIconW(nullptr, IDI_APPLICATION), nullptr);
    EXPECT_EQ(LoadCursorW(nullptr, u"NoSuchCursor"), nullptr);
    EXPECT_EQ(LoadIconW(nullptr, nullptr), nullptr);
}

TEST(MultiByteToWideChar, ConvertsUtf8AndHonoursTheBufferRules) {
    struct Case {
        const char* text;
        // Length in bytes. An explicit length converts exactly that many, so a terminator appears
        // in the result only if it is counted; −1 means up to and including the terminator.
        int length;
        std::u16string expected;
    };
    const Case cases[] = {
        {"FPS : 12", 9, std::u16string(u"FPS : 12") + u'\0'},  // as the overlay calls it: terminator included
        {"FPS : 12", 3, u"FPS"},
        {"ab", -1, std::u16string(u"ab") + u'\0'},
        {"\xC3\xA9t\xC3\xA9", 5, u"\u00E9t\u00E9"},
        {"\xF0\x9F\x98\x80", 4, u"\U0001F600"},
        {"a\xFF" "b", 3, u"a\uFFFDb"},
        {"\xC3", 1, u"\uFFFD"},
        {"\xE0\x80\x80", 3, u"\uFFFD\uFFFD\uFFFD"},  // overlong
    };
    for (const Case& c : cases) {
        // Both code pages are expected to decode the bytes as UTF-8. Results count UTF-16 units:
        // the four-byte emoji becomes a surrogate pair and counts 2, while each byte of the
        // overlong sequence yields its own replacement character.
        WCHAR wide[16] = {};
        const int n = MultiByteToWideChar(CP_ACP, 0, c.text, c.length, wide, 16);
        EXPECT_EQ(std::u16string(wide, size_t(n > 0 ? n : 0)), c.expected) << c.text;
        // A null buffer of size 0 asks only for the number of units needed, which must equal what
        // the real conversion wrote.
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, c.text, c.length, nullptr, 0), int(c.expected.size()))
            << "size query";
    }
    // The marker values show whether a failed call touched the buffer: three characters do not fit
    // in two units, and no partial result may be left.
    WCHAR small[2] = {u'x', u'y'};
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, small, 2), 0) << "too small";
    EXPECT_EQ(small[0], u'x') << "nothing written";
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, 3, small, 2), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 0, small, 2), 0);
    // Of the negative lengths only −1 has a meaning; others fail. Zero can serve as the failure
    // result because an empty input is itself refused.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -2, small, 2), 0);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, small, 2), 0) << "unsupported code page";
}
