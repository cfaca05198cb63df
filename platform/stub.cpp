// Placeholder platform: every call fails harmlessly. Replaced by the real window layer.
#include "platform/win32.h"

// Answers the desktop calls with fixed failure values and keeps no state. Functions that make or
// fetch a handle return null, and those that report success or a count return FALSE or 0. No
// window procedure is ever called from here.
ATOM RegisterClassW(const WNDCLASSW*) { return 0; }
BOOL UnregisterClassW(LPCWSTR, HINSTANCE) { return FALSE; }
HCURSOR LoadCursorW(HINSTANCE, LPCWSTR) { return nullptr; }
HICON LoadIconW(HINSTANCE, LPCWSTR) { return nullptr; }
HWND CreateWindowExW(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID) {
    return nullptr;
}
BOOL DestroyWindow(HWND) { return FALSE; }
BOOL ShowWindow(HWND, int) { return FALSE; }
BOOL UpdateWindow(HWND) { return FALSE; }
int ShowCursor(BOOL) { return 0; }
int GetSystemMetrics(int) { return 0; }
BOOL GetClientRect(HWND, RECT*) { return FALSE; }
BOOL GetWindowRect(HWND, RECT*) { return FALSE; }
BOOL SetWindowPos(HWND, HWND, int, int, int, int, UINT) { return FALSE; }
BOOL PeekMessageW(MSG*, HWND, UINT, UINT, UINT) { return FALSE; }
// Zero is also the answer for WM_QUIT, so a loop that runs while the result is nonzero ends at
// once; the message is left unwritten.
BOOL GetMessageW(MSG*, HWND, UINT, UINT) { return 0; }
BOOL TranslateMessage(const MSG*) { return FALSE; }
LRESULT DispatchMessageW(const MSG*) { return 0; }
LRESULT DefWindowProcW(HWND, UINT, WPARAM, LPARAM) { return 0; }
BOOL PostMessageW(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
void PostQuitMessage(int) {}
int16_t GetAsyncKeyState(int) { return 0; }
HDC GetDC(HWND) { return nullptr; }
int ReleaseDC(HWND, HDC) { return 0; }
HDC CreateCompatibleDC(HDC) { return nullptr; }
BOOL DeleteDC(HDC) { return FALSE; }
HGDIOBJ SelectObject(HDC, HGDIOBJ) { return nullptr; }
BOOL DeleteObject(HGDIOBJ) { return FALSE; }
HGDIOBJ GetStockObject(int) { return nullptr; }
HBITMAP CreateDIBSection(HDC, const BITMAPINFO*, UINT, void** bits, HANDLE, DWORD) {
    // Cleared so that a caller testing the pixel pointer instead of the handle also sees the
    // failure.
    if (bits) *bits = nullptr;
    return nullptr;
}
BOOL BitBlt(HDC, int, int, int, int, HDC, int, int, DWORD) { return FALSE; }
BOOL TextOutW(HDC, int, int, LPCWSTR, int) { return FALSE; }
// The clock stands still: a difference between two readings is 0.
DWORD GetTickCount() { return 0; }
// Zero units written; the output buffer is untouched.
int MultiByteToWideChar(UINT, DWORD, LPCSTR, int, LPWSTR, int) { return 0; }
