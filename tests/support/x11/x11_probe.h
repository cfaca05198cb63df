// A second X connection that looks at windows from outside, as a user or a window manager would.
// Tests use it to read a window's pixels, ask it to close and hold keys; it lives with the tests and is
// linked into the x11_ tests only.
#pragma once

#include <cstdint>
#include <string>

class ZuX11Probe {
public:
    // Connects to the display (null: $DISPLAY); connected() tells whether that worked.
    explicit ZuX11Probe(const char* displayName);
    ~ZuX11Probe();
    ZuX11Probe(const ZuX11Probe&) = delete;
    ZuX11Probe& operator=(const ZuX11Probe&) = delete;

    bool connected() const { return display_ != nullptr; }

    // A window at most two levels below the root whose name is title; 0 when there is none.
    uint64_t findWindow(const char* title);

    struct Attributes {
        std::string name;       // WM_NAME
        std::string utf8Name;   // _NET_WM_NAME
        std::string instance;   // WM_CLASS, first string
        std::string className;  // WM_CLASS, second string
        int32_t x = 0;  // relative to the parent: the root when no window manager frames it
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
        int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;  // from WM_NORMAL_HINTS
        bool viewable = false;
        bool acceptsDelete = false;  // WM_DELETE_WINDOW among WM_PROTOCOLS
        int32_t depth = 0;
    };
    bool attributes(uint64_t window, Attributes* out);

    // The window's pixels as blue-green-red rows; false when it is not viewable or cannot be read.
    bool readPixels(uint64_t window, uint8_t* bgr, int32_t pitch, int32_t width, int32_t height);

    // Sends the window manager's close request (WM_DELETE_WINDOW).
    bool requestClose(uint64_t window);

    // Destroys the window, as another client may: its owner learns of it only from the server.
    bool destroyWindow(uint64_t window);

    // Writes _NET_FRAME_EXTENTS on the window, as a window manager reports its frame.
    bool setFrameExtents(uint64_t window, int32_t left, int32_t right, int32_t top, int32_t bottom);

    // Presses or releases the key of a virtual-key code through the XTEST extension; false when the
    // server or this machine lacks it.
    bool setKey(int32_t virtualKey, bool down);

private:
    void* display_;
    void* fakeKeyEvent_;  // XTestFakeKeyEvent, looked up in libXtst at run time
};
