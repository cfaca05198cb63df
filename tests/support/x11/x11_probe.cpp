// A second X connection that looks at windows from outside, as a user or a window manager would.
#include "support/x11/x11_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <cstring>

#include "platform/x11/x11_keys.h"
#include "platform/x11/x11_pixels.h"

namespace {

// The XTEST call, as libXtst exports it; the library is optional, so it is found at run time.
typedef int (*FakeKeyEvent)(Display*, unsigned int, Bool, unsigned long);

// Inspects and drives windows through a separate X connection, so a test sees what the server
// holds and not what the program reports about itself. Window requests run under a trap that
// installs an error handler counting into this variable; before a method reports success, the trap
// waits for the server and checks the count. Handler and counter belong to the whole process, so
// probe calls must not overlap, and an error on another connection in that time is counted as
// well. Without a connection the methods return 0 or false.
int probeErrors = 0;

// Returning is what keeps the process alive, since Xlib's default handler exits; Xlib ignores the
// value.
int countError(Display*, XErrorEvent*) {
    ++probeErrors;
    return 0;
}

// Runs the requests of one probe call with X errors counted instead of ending the process.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display) {
        // Lets errors of earlier requests reach the earlier handler before the count starts at
        // zero.
        XSync(display_, False);
        probeErrors = 0;
        previous_ = XSetErrorHandler(countError);
    }
    // Does not wait for the server, so a method that sends requests without a reply must call
    // failed() first, or their errors reach the earlier handler.
    ~ErrorTrap() { XSetErrorHandler(previous_); }
    bool failed() {
        // X errors arrive some time after the request; the sync waits until the server has handled
        // everything sent so far.
        XSync(display_, False);
        return probeErrors != 0;
    }

private:
    Display* display_;
    XErrorHandler previous_;
};

Display* asDisplay(void* display) { return static_cast<Display*>(display); }

std::string textProperty(Display* d, Window window, Atom property, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    // The length 1024 counts 32-bit units, so at most 4096 bytes are read and longer text is cut.
    // A property of another type or format gives an empty string.
    if (XGetWindowProperty(d, window, property, 0, 1024, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        actual == type && format == 8) {
        text.assign(reinterpret_cast<const char*>(data), count);
    }
    // Xlib may hand back a buffer even when the type or format does not match, so it is freed on
    // both paths.
    if (data) XFree(data);
    return text;
}

}  // namespace

ZuX11Probe::ZuX11Probe(const char* displayName) : display_(XOpenDisplay(displayName)), fakeKeyEvent_(nullptr) {
    if (!display_) return;
    int opcode = 0, event = 0, error = 0;
    // Key events need both the server's extension and the client library. If either is absent
    // fakeKeyEvent_ stays null and setKey returns false, while the rest of the probe works.
    if (!XQueryExtension(asDisplay(display_), "XTEST", &opcode, &event, &error)) return;
    // The handle is not closed, so the library stays loaded and the function pointer remains
    // valid.
    if (void* library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL)) {
        fakeKeyEvent_ = dlsym(library, "XTestFakeKeyEvent");
    }
}

ZuX11Probe::~ZuX11Probe() {
    if (display_) XCloseDisplay(asDisplay(display_));
}

uint64_t ZuX11Probe::findWindow(const char* title) {
    if (!display_) return 0;
    Display* d = asDisplay(display_);
    ErrorTrap trap(d);
    // A lambda cannot name itself, so it receives itself as self. All children of a window are
    // checked before any grandchild, so a match nearer the root wins.
    auto search = [&](Window parent, int levels, auto& self) -> Window {
        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (!XQueryTree(d, parent, &root, &up, &children, &count)) return 0;
        for (unsigned int i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            if (XFetchName(d, children[i], &name) && name) {
                if (std::strcmp(name, title) == 0) found = children[i];
                XFree(name);
            }
        }
        for (unsigned int i = 0; i < count && !found && levels > 1; ++i) found = self(children[i], levels - 1, self);
        if (children) XFree(children);
        return found;
    };
    // Two levels reach a window directly under the root and one that a window manager has put
    // inside a frame.
    const Window found = search(DefaultRootWindow(d), 2, search);
    // A window that vanishes during the search raises an error, and the result is then 0 even if a
    // match was found.
    return trap.failed() ? 0 : uint64_t(found);
}

bool ZuX11Probe::attributes(uint64_t window, Attributes* out) {
    if (!display_ || !window) return false;
    Display* d = asDisplay(display_);
    ErrorTrap trap(d);
    const Window w = Window(window);
    *out = Attributes{};
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return false;
    out->x = a.x;
    out->y = a.y;
    out->width = a.width;
    out->height = a.height;
    // IsViewable requires the ancestors to be mapped too, so a mapped window inside an unmapped
    // frame counts as not viewable.
    out->viewable = a.map_state == IsViewable;
    out->depth = a.depth;

    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        out->name = name;
        XFree(name);
    }
    out->utf8Name = textProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False));
    XClassHint hint{nullptr, nullptr};
    if (XGetClassHint(d, w, &hint)) {
        if (hint.res_name) out->instance = hint.res_name;
        if (hint.res_class) out->className = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(d, w, &hints, &supplied)) {
        // The size fields mean something only when their flag is set; otherwise the limits in out
        // stay 0.
        if (hints.flags & PMinSize) {
            out->minWidth = hints.min_width;
            out->minHeight = hints.min_height;
        }
        if (hints.flags & PMaxSize) {
            out->maxWidth = hints.max_width;
            out->maxHeight = hints.max_height;
        }
    }
    Atom* protocols = nullptr;
    int count = 0;
    const Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
    if (XGetWMProtocols(d, w, &protocols, &count)) {
        for (int i = 0; i < count; ++i) out->acceptsDelete |= protocols[i] == deleteWindow;
        XFree(protocols);
    }
    // A false result can leave out partly filled, for instance when the window disappears between
    // two requests.
    return !trap.failed();
}

bool ZuX11Probe::readPixels(uint64_t window, uint8_t* bgr, int32_t pitch, int32_t width, int32_t height) {
    if (!display_ || !window || width <= 0 || height <= 0) return false;
    Display* d = asDisplay(display_);
    ErrorTrap trap(d);
    XWindowAttributes a;
    // XGetImage raises an error for a window that is not viewable, so this is checked first.
    if (!XGetWindowAttributes(d, Window(window), &a) || a.map_state != IsViewable) return false;
    XImage* image = XGetImage(d, Window(window), 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return false;
    // The server decides depth, byte order and colour masks, so the layout is read from the image
    // and not assumed.
    const ZuX11PixelFormat format{image->bits_per_pixel, image->byte_order == MSBFirst, uint32_t(image->red_mask),
                                  uint32_t(image->green_mask), uint32_t(image->blue_mask), 0};
    const bool usable = ZuX11PixelFormatUsable(format);
    for (int32_t row = 0; usable && row < height; ++row) {
        // Source rows advance by the image's own row length, which may include padding, and target
        // rows by pitch. The 64-bit product keeps large offsets from overflowing.
        ZuX11UnpackRow(format, reinterpret_cast<const uint8_t*>(image->data) + int64_t(row) * image->bytes_per_line,
                       bgr + int64_t(row) * pitch, width);
    }
    XDestroyImage(image);
    // With an unusable format the loop does not run and bgr is left as it was.
    return usable && !trap.failed();
}

bool ZuX11Probe::requestClose(uint64_t window) {
    if (!display_ || !window) return false;
    Display* d = asDisplay(display_);
    ErrorTrap trap(d);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window);
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    // Format 32 makes the receiver read the data as longs, matching data.l below.
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // An empty event mask sends the event to the client that created the window, whatever events
    // it selected. True means that the server took the request, not that the window has closed.
    XSendEvent(d, Window(window), False, NoEventMask, &event);
    return !trap.failed();
}

bool ZuX11Probe::destroyWindow(uint64_t window) {
    if (!display_ || !window) return false;
    Display* d = asDisplay(display_);
    ErrorTrap trap(d);
    XDestroyWindow(d, Window(window));
    return !trap.failed();
}

bool ZuX11Probe::setFrameExtents(uint64_t window, int32_t left, int32_t right, int32_t top, int32_t bottom) {
    if (!display_ || !window) return false;
    Display* d = asDisplay(display_);
    ErrorTrap trap(d);
    // Xlib expects format 32 data as an array of long even where long has 64 bits; an int32_t
    // array would be misread there.
    const long extents[4] = {left, right, top, bottom};
    XChangeProperty(d, Window(window), XInternAtom(d, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
    return !trap.failed();
}

bool ZuX11Probe::setKey(int32_t virtualKey, bool down) {
    if (!display_ || !fakeKeyEvent_) return false;
    Display* d = asDisplay(display_);
    uint32_t keysyms[2] = {0, 0};
    if (ZuX11KeysymsForVirtualKey(virtualKey, keysyms) == 0) return false;
    // Only the first keysym is used; a code of 0 means that the current keyboard map has no key
    // for it.
    const KeyCode code = XKeysymToKeycode(d, KeySym(keysyms[0]));
    if (!code) return false;
    ErrorTrap trap(d);
    // The last argument is a delay in milliseconds, and CurrentTime is 0, so the key acts at once.
    // It goes through the server's keyboard rather than to a chosen window, and stays held until a
    // call with down false.
    reinterpret_cast<FakeKeyEvent>(fakeKeyEvent_)(d, code, down ? True : False, CurrentTime);
    return !trap.failed();
}
