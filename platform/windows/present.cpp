// Windows: presented frames as the session sees them, and the last one kept when its window goes.
#include <cstring>
#include <utility>

#include "platform/row_runner.h"
#include "platform/session.h"
#include "platform/win32.h"

namespace {

// The last copy to a window: where its pixels came from, so that they can be read while the window goes.
struct LastPresent {
    HWND window = nullptr;
    HDC source = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
};

LastPresent last;
HHOOK destroyWatch = nullptr;
bool windowShown = false;

// Reads width × height pixels at (x, y) of the source context into top-down blue-green-red rows.
bool readPixels(HDC source, int x, int y, int width, int height, ZuImage* image) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC copyDc = CreateCompatibleDC(nullptr);
    bool ok = copy && copyDc && bits;
    if (ok) {
        HGDIOBJ previous = SelectObject(copyDc, copy);
        ok = BitBlt(copyDc, 0, 0, width, height, source, x, y, SRCCOPY) != 0;
        GdiFlush();
        SelectObject(copyDc, previous);
    }
    if (ok) {
        const size_t rowBytes = size_t(width) * 3;
        const size_t stride = (rowBytes + 3) & ~size_t(3);
        image->width = width;
        image->height = height;
        image->pixels.resize(rowBytes * size_t(height));
        for (int row = 0; row < height; ++row) {
            std::memcpy(&image->pixels[size_t(row) * rowBytes], static_cast<const uint8_t*>(bits) + row * stride,
                        rowBytes);
        }
    }
    if (copyDc) DeleteDC(copyDc);
    if (copy) DeleteObject(copy);
    return ok;
}

// Sees every message sent to the thread's windows before their procedure does: WM_SHOWWINDOW notes that a
// window was shown (the system's own hidden windows of the thread never are); WM_DESTROY of the window last
// presented to keeps its frame, while the memory context it came from still holds it.
LRESULT CALLBACK watchWindows(int code, WPARAM wParam, LPARAM lParam) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent && sent->message == WM_SHOWWINDOW && sent->wParam) windowShown = true;
    if (code == HC_ACTION && sent && sent->message == WM_DESTROY && sent->hwnd == last.window && last.source &&
        ZuSessionCaptureWanted()) {
        ZuImage image;
        if (readPixels(last.source, last.x, last.y, last.width, last.height, &image)) {
            ZuSessionKeepImage(std::move(image));
        }
        last = LastPresent();
    }
    return CallNextHookEx(destroyWatch, code, wParam, lParam);
}

}  // namespace

BOOL ZuPresentBitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                     DWORD rop) {
    const BOOL copied = BitBlt(target, x, y, width, height, source, sourceX, sourceY, rop);
    HWND window = target ? WindowFromDC(target) : nullptr;
    if (copied && window && width > 0 && height > 0) {
        last = LastPresent{window, source, sourceX, sourceY, width, height};
        ZuSessionFramePresented(window);
    }
    return copied;
}

void ZuPresentWatchStart() {
    windowShown = false;
    if (!destroyWatch) destroyWatch = SetWindowsHookExW(WH_CALLWNDPROC, watchWindows, nullptr, GetCurrentThreadId());
}

void ZuPresentWatchStop() {
    if (destroyWatch) UnhookWindowsHookEx(destroyWatch);
    destroyWatch = nullptr;
    last = LastPresent();
}

bool ZuPresentWindowShown() { return windowShown; }

// The system's BitBlt copies on its own: nothing is lent.
bool ZuLendPresentRows(HDC, const ZuRowRunner*) { return false; }
