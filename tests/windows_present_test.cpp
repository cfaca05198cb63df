// The Windows platform's watch on the program's windows: whether a window was ever shown, which tells a run
// whose window could not be made from one whose window closed.
#include <gtest/gtest.h>

#include "platform/win32.h"

namespace {

LRESULT CALLBACK plainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

TEST(WindowsPresent, OnlyAShownWindowCountsAndTheWatchStartsAfresh) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = plainProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"ZindrelPresentTest";
    ASSERT_NE(RegisterClassW(&windowClass), 0);

    ZuPresentWatchStart();
    EXPECT_FALSE(ZuPresentWindowShown());
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 64, 32, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(ZuPresentWindowShown()) << "made, not shown";
    ShowWindow(window, SW_SHOW);
    EXPECT_TRUE(ZuPresentWindowShown());
    DestroyWindow(window);
    ZuPresentWatchStop();
    EXPECT_TRUE(ZuPresentWindowShown()) << "known after the stop";

    ZuPresentWatchStart();
    EXPECT_FALSE(ZuPresentWindowShown());
    ZuPresentWatchStop();
    UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
}
