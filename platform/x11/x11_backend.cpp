// The X11 back end: windows through Xlib, frames through MIT-SHM when the server offers it, else XPutImage.
#include "platform/x11/x11_backend.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#ifdef ZU_HAVE_XSHM
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/x11_keymap.h"
#include "platform/x11/x11_keys.h"
#include "platform/x11/x11_pixels.h"

namespace {

constexpr int kMaxWindows = 8;

// The client area in the server's pixel format, in the request stream or in a segment shared with the server.
struct X11Image {
    XImage* image = nullptr;
    bool shared = false;
#ifdef ZU_HAVE_XSHM
    XShmSegmentInfo segment{};
#endif
    int pendingCompletions = 0;  // shared puts the server has not finished reading
    // Every pixel of row r outside changed[r] holds the packing of ref (blue, green, red). A new image
    // counts every column as changed, so the first frames into it are written and sent whole.
    uint8_t ref[3] = {0, 0, 0};
    std::vector<ZuX11Span> changed;
};

// The pack's store form, chosen from its measured time. Rows of an image were last read by the server's
// processor, and a store into such a line first waits for it: briefly when that processor is near, 60 to
// 90 µs a frame when it is far, which the host decides and changes from minute to minute. Stores that
// bypass the cache do not wait so, but send the lines to memory: a steady 62 µs, against 37 near. So every
// kStoreCycle whole frames the last kStoreTrial are packed the other way, and that way is kept when it took
// less than kStoreGain of the time the frames before took the way in use.
struct StoreChoice {
    bool stream = false;
    int frame = 0;  // whole frames since the cycle began
    double usedTime = 0, trialTime = 0;  // seconds of packing of the cycle's last kStoreTrial frames each way
};
constexpr int kStoreCycle = 256;
constexpr int kStoreTrial = 16;
constexpr double kStoreGain = 0.9;

struct X11Window {
    Window window = 0;
    GC gc = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    // Shared memory takes two images in turn, so a frame is written while the server still reads the one
    // before; without it one image does, since a put is copied into the request stream at once.
    X11Image images[2];
    int imageCount = 0;
    int current = 0;  // the image that holds the last frame presented
    ZuX11PixelFormat format{};
    ZuX11RowPacker packer{};
    ZuX11RowPacker streamPacker{};  // packer with streamStores
    StoreChoice stores;
    std::vector<ZuX11Span> sendRows;  // per row, the columns a whole frame must send; kept to spare allocations
    bool closeRequested = false;
    bool destroyedOutside = false;  // another client destroyed it: nothing more is sent to it
};

// The connection and its windows. Plain pointers only, so nothing here runs at process exit.
struct X11Connection {
    Display* display;
    int screen;
    Visual* visual;
    int depth;
    Colormap colormap;
    bool ownColormap;
    uint32_t fillBits;
    Atom wmProtocols;
    Atom wmDeleteWindow;
    Atom netFrameExtents;
    Atom netWmName;
    Atom utf8String;
    bool sharedMemory;
    int completionEvent;
    X11Window* windows[kMaxWindows];
    // Windows that another client destroyed and that are gone here too: requests sent to them before that
    // was known may still come back as errors.
    Window lostWindows[kMaxWindows];
    int lostCount;
    const char* failure;  // why the windows were lost, for the entry; null while nothing went wrong
    bool keymapTaken;
    std::chrono::steady_clock::time_point keymapTime;
    int queriesWithPuts;  // the coming keyboard queries that leave with their frame's puts, not on their own
    KeyCode keycodes[256][2];
    bool keycodesKnown[256];
};

X11Connection x11;
int trappedErrors = 0;
XErrorHandler defaultErrorHandler = nullptr;  // Xlib's, which reports an error and ends the program

// Xlib ends the program when this returns, and no Xlib call may be made here; the platform ends the run.
int onIoError(Display*) { ZuPlatformLost("lost the connection to the X server"); }

int trapError(Display*, XErrorEvent*) {
    ++trappedErrors;
    return 0;
}

void markDestroyedOutside(X11Window& w) {
    w.destroyedOutside = true;
    w.closeRequested = true;  // the platform closes it as if asked, so that the run ends in order
    for (X11Image& image : w.images) image.pendingCompletions = 0;  // a put to a gone window is never answered
    x11.failure = "the window was destroyed by another X client";
}

void writeError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// How long a server that accepted the connection may take to answer it.
constexpr int kAnswerSeconds = 5;

// A socket connected to the address within the deadline, or -1, with *late set when the deadline passed
// first. A local server whose queue of waiting connections is full refuses for now (EAGAIN): that is tried
// again until the deadline.
int connectBefore(const sockaddr* address, socklen_t length, int family,
                  std::chrono::steady_clock::time_point deadline, bool* late) {
    for (;;) {
        const int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        if (connect(fd, address, length) == 0) return fd;
        const int error = errno;
        if (error == EINPROGRESS) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLOUT, 0};
            const int ready = left.count() > 0 ? poll(&p, 1, int(left.count())) : 0;
            int failed = 0;
            socklen_t size = sizeof failed;
            if (ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &failed, &size) == 0 && failed == 0) return fd;
            *late = ready == 0;
        }
        close(fd);
        if (error != EAGAIN) return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            *late = true;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The socket to the server that name ([protocol/][host]:number[.screen]) designates, as Xlib reaches it:
// a local socket (the abstract one first) for no host or "unix", else TCP port 6000 + number. -1 when no
// server could be reached, or the name is of a form this does not read (XOpenDisplay then says why), and
// with *late set when one was still not reached at the deadline.
int connectToServer(const std::string& name, std::chrono::steady_clock::time_point deadline, bool* late) {
    const size_t colon = name.rfind(':');
    if (colon == std::string::npos || colon + 1 >= name.size() || name[colon + 1] < '0' || name[colon + 1] > '9') {
        return -1;
    }
    const std::string number = name.substr(colon + 1, name.find('.', colon) - colon - 1);
    if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 5) return -1;
    std::string host = name.substr(0, colon);
    const size_t slash = host.find('/');
    const std::string protocol = slash == std::string::npos ? "" : host.substr(0, slash);
    if (slash != std::string::npos) host = host.substr(slash + 1);
    if (!host.empty() && host[0] == '/') return -1;  // a socket path of its own
    if ((host.empty() && protocol != "tcp" && protocol != "inet") || host == "unix" || protocol == "unix" ||
        protocol == "local") {
        const std::string path = "/tmp/.X11-unix/X" + number;
        for (const bool abstract : {true, false}) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const size_t offset = abstract ? 1 : 0;
            std::memcpy(address.sun_path + offset, path.c_str(), path.size());
            const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
            const int fd = connectBefore(reinterpret_cast<const sockaddr*>(&address), length, AF_UNIX, deadline, late);
            if (fd >= 0 || *late) return fd;
        }
        return -1;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(6000 + std::stoi(number)).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0 && !*late; a = a->ai_next) {
        fd = connectBefore(a->ai_addr, a->ai_addrlen, a->ai_family, deadline, late);
    }
    freeaddrinfo(found);
    return fd;
}

// Whether the server that name designates answers a connection within kAnswerSeconds: it is sent the
// opening of a connection without credentials, to which any server replies at once (accepted or refused).
// False with the reason only when a server took the connection, or kept it waiting, and said nothing; every
// other case is left to XOpenDisplay. A server that stops between this and XOpenDisplay can still hold it up.
bool serverAnswers(const char* name, std::string* error) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kAnswerSeconds);
    bool late = false;
    const int fd = connectToServer(name, deadline, &late);
    if (fd < 0 && !late) return true;
    // Byte order 'l' (least significant first), protocol 11.0, no authorization name or data.
    const uint8_t opening[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bool answered = false;
    size_t sent = 0;
    while (fd >= 0 && !answered) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, short(POLLIN | (sent < sizeof opening ? POLLOUT : 0)), 0};
        if (poll(&p, 1, int(left.count())) < 0 && errno != EINTR) break;
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) answered = true;
        if (!answered && (p.revents & POLLOUT)) {
            const ssize_t n = send(fd, opening + sent, sizeof opening - sent, MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EINTR) answered = true;  // gone: XOpenDisplay says so
            if (n > 0) sent += size_t(n);
        }
    }
    if (fd >= 0) close(fd);
    if (!answered) {
        writeError(error, std::string("the X server of display \"") + name + "\" " +
                              (fd >= 0 ? "accepted the connection but " : "") + "did not answer within " +
                              std::to_string(kAnswerSeconds) + " seconds");
    }
    return answered;
}

X11Window* findWindow(void* native) {
    if (!native) return nullptr;
    for (X11Window* w : x11.windows) {
        if (w == native) return w;
    }
    return nullptr;
}

X11Window* findWindowById(Window window) {
    for (X11Window* w : x11.windows) {
        if (w && w->window == window) return w;
    }
    return nullptr;
}

// An error about one of the windows means another client destroyed it: that window is closed, and the
// run ends with one line instead of the default handler's report and exit. Other errors go to that handler.
int onError(Display* display, XErrorEvent* error) {
    const Window id = Window(error->resourceid);
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        if (X11Window* w = findWindowById(id)) {
            markDestroyedOutside(*w);
            return 0;
        }
        if (std::find(x11.lostWindows, x11.lostWindows + x11.lostCount, id) != x11.lostWindows + x11.lostCount) {
            return 0;
        }
    }
    return defaultErrorHandler ? defaultErrorHandler(display, error) : 0;
}

bool anyWindow() {
    for (X11Window* w : x11.windows) {
        if (w) return true;
    }
    return false;
}

#ifdef ZU_HAVE_XSHM
// What waitForCompletions waits for: the completion of a put of one segment to one window, or the
// window's destruction by another client, whose puts are answered with errors, never with completions
// (the destruction comes first in the event stream).
struct CompletionMatch {
    int type;
    Window window;
    ShmSeg segment;
};

Bool isCompletionOrDestruction(Display*, XEvent* event, XPointer arg) {
    const CompletionMatch* m = reinterpret_cast<const CompletionMatch*>(arg);
    if (event->type == DestroyNotify) return event->xdestroywindow.window == m->window;
    const XShmCompletionEvent* completion = reinterpret_cast<XShmCompletionEvent*>(event);
    return event->type == m->type && completion->drawable == m->window && completion->shmseg == m->segment;
}
#endif

// Waits for the server to finish reading the shared image, so that a frame may be written into it.
void waitForCompletions(X11Window& w, X11Image& image) {
#ifdef ZU_HAVE_XSHM
    CompletionMatch match{x11.completionEvent, w.window, image.segment.shmseg};
    while (image.pendingCompletions > 0 && !w.destroyedOutside) {
        XEvent event;
        XIfEvent(x11.display, &event, isCompletionOrDestruction, reinterpret_cast<XPointer>(&match));
        if (event.type == DestroyNotify) {
            markDestroyedOutside(w);
        } else {
            --image.pendingCompletions;
        }
    }
#else
    (void)w;
    image.pendingCompletions = 0;
#endif
}

void releaseImages(X11Window& w) {
    for (int i = 0; i < w.imageCount; ++i) {
        X11Image& image = w.images[i];
#ifdef ZU_HAVE_XSHM
        if (image.shared) {
            waitForCompletions(w, image);
            XShmDetach(x11.display, &image.segment);
            XSync(x11.display, False);
            shmdt(image.segment.shmaddr);
            image.image->data = nullptr;  // not the C heap's: XDestroyImage must not free it
        }
#endif
        XDestroyImage(image.image);
        image = X11Image{};
    }
    w.imageCount = 0;
    w.current = 0;
}

#ifdef ZU_HAVE_XSHM
// An image in a shared segment that the server has attached; false (and nothing held) when that fails. The
// image keeps the address of out's segment record, so out must stay where it is.
bool createSharedImage(const X11Window& w, X11Image& out) {
    out = X11Image{};
    XShmSegmentInfo& segment = out.segment;
    XImage* image = XShmCreateImage(x11.display, x11.visual, unsigned(x11.depth), ZPixmap, nullptr, &segment,
                                    unsigned(w.width), unsigned(w.height));
    if (!image) return false;
    const size_t bytes = size_t(image->bytes_per_line) * size_t(w.height);
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        XDestroyImage(image);
        return false;
    }
    void* address = shmat(segment.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(segment.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return false;
    }
    segment.shmaddr = static_cast<char*>(address);
    segment.readOnly = False;
    image->data = segment.shmaddr;

    // A server on another machine refuses the attach with an error: trap it instead of dying of it.
    XSync(x11.display, False);
    trappedErrors = 0;
    XErrorHandler previous = XSetErrorHandler(trapError);
    const Status attached = XShmAttach(x11.display, &segment);
    XSync(x11.display, False);
    XSetErrorHandler(previous);
    shmctl(segment.shmid, IPC_RMID, nullptr);  // the segment goes once both sides have let go
    if (!attached || trappedErrors) {
        shmdt(address);
        image->data = nullptr;
        XDestroyImage(image);
        out = X11Image{};
        return false;
    }
    out.image = image;
    out.shared = true;
    return true;
}
#endif

void markAllChanged(X11Window& w) {
    for (int i = 0; i < w.imageCount; ++i) w.images[i].changed.assign(size_t(w.height), ZuX11Span{0, w.width});
    w.sendRows.assign(size_t(w.height), ZuX11Span{0, 0});
}

void createImages(X11Window& w) {
#ifdef ZU_HAVE_XSHM
    if (x11.sharedMemory && createSharedImage(w, w.images[0])) {
        w.imageCount = createSharedImage(w, w.images[1]) ? 2 : 1;
        markAllChanged(w);
        return;
    }
    x11.sharedMemory = false;  // one refusal is enough to know
#endif
    XImage* image = XCreateImage(x11.display, x11.visual, unsigned(x11.depth), ZPixmap, 0, nullptr,
                                 unsigned(w.width), unsigned(w.height), 32, 0);
    if (!image) throw std::bad_alloc();
    image->data = static_cast<char*>(std::calloc(size_t(image->bytes_per_line) * size_t(w.height), 1));
    if (!image->data) {
        XDestroyImage(image);
        throw std::bad_alloc();
    }
    w.images[0] = X11Image{};
    w.images[0].image = image;
    w.imageCount = 1;
    markAllChanged(w);
}

void resizeClient(X11Window& w, int32_t width, int32_t height) {
    releaseImages(w);
    w.width = width;
    w.height = height;
    createImages(w);
    const XImage* image = w.images[0].image;
    w.format = ZuX11PixelFormat{image->bits_per_pixel, image->byte_order == MSBFirst,
                                uint32_t(x11.visual->red_mask), uint32_t(x11.visual->green_mask),
                                uint32_t(x11.visual->blue_mask), x11.fillBits};
    w.packer = ZuX11MakePacker(w.format);
    w.streamPacker = w.packer;
    w.streamPacker.streamStores = true;
}

// The window manager is asked to keep the client area at exactly this size.
void setFixedSize(Window window, int32_t x, int32_t y, int32_t width, int32_t height, bool position) {
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) throw std::bad_alloc();
    hints->flags = PSize | PMinSize | PMaxSize | (position ? (PPosition | USPosition) : 0);
    hints->x = x;
    hints->y = y;
    hints->width = hints->min_width = hints->max_width = width;
    hints->height = hints->min_height = hints->max_height = height;
    XSetWMNormalHints(x11.display, window, hints);
    XFree(hints);
}

// Sends a rectangle of one of the window's images to it. A shared put asked to report is answered by a
// completion event; the server reads one client's requests in order, so the report of the last put of a
// frame also tells that those before it are done.
void putImage(X11Window& w, X11Image& image, int32_t x, int32_t y, int32_t width, int32_t height, bool report = true) {
#ifdef ZU_HAVE_XSHM
    if (image.shared) {
        XShmPutImage(x11.display, w.window, w.gc, image.image, x, y, x, y, unsigned(width), unsigned(height),
                     report ? True : False);
        if (report) ++image.pendingCompletions;
        return;
    }
#else
    (void)report;
#endif
    XPutImage(x11.display, w.window, w.gc, image.image, x, y, x, y, unsigned(width), unsigned(height));
}

// A put costs the server about as much as copying this many pixels more, so rows join a rectangle as
// long as that adds fewer pixels than this.
constexpr int64_t kPutPixels = 2048;
// At most this many puts a frame; past it the remaining rows go in one rectangle.
constexpr int kMaxPuts = 24;

ZuX11Span spanUnion(ZuX11Span a, ZuX11Span b) {
    if (a.first >= a.end) return b;
    if (b.first >= b.end) return a;
    return ZuX11Span{std::min(a.first, b.first), std::max(a.end, b.end)};
}

// Sends the columns of each row in w.sendRows, grouped into few rectangles; the last reports.
void putRows(X11Window& w, X11Image& image) {
    struct Box {
        int32_t left, top, right, bottom;
    };
    Box boxes[kMaxPuts];
    int count = 0;
    bool open = false;
    Box box{0, 0, 0, 0};
    for (int32_t row = 0; row < w.height; ++row) {
        const ZuX11Span span = w.sendRows[size_t(row)];
        if (span.first >= span.end) {
            if (open && count < kMaxPuts - 1) {
                boxes[count++] = box;
                open = false;
            }
            continue;
        }
        if (!open) {
            box = Box{span.first, row, span.end, row + 1};
            open = true;
            continue;
        }
        const int32_t left = std::min(box.left, span.first), right = std::max(box.right, span.end);
        const int64_t joined = int64_t(right - left) * (row + 1 - box.top);
        const int64_t apart = int64_t(box.right - box.left) * (box.bottom - box.top) + (span.end - span.first) + kPutPixels;
        if (joined <= apart || count == kMaxPuts - 1) {
            box = Box{left, box.top, right, row + 1};
        } else {
            boxes[count++] = box;
            box = Box{span.first, row, span.end, row + 1};
        }
    }
    if (open) boxes[count++] = box;
    for (int i = 0; i < count; ++i) {
        const Box& b = boxes[i];
        putImage(w, image, b.left, b.top, b.right - b.left, b.bottom - b.top, i == count - 1);
    }
}

void handleEvent(XEvent& event) {
    if (event.type == DestroyNotify) {
        // Our own windows leave the table before they are destroyed, so this one went from outside.
        if (X11Window* w = findWindowById(event.xdestroywindow.window)) markDestroyedOutside(*w);
    } else if (event.type == ClientMessage) {
        const XClientMessageEvent& message = event.xclient;
        if (message.message_type == x11.wmProtocols && message.format == 32 &&
            Atom(message.data.l[0]) == x11.wmDeleteWindow) {
            if (X11Window* w = findWindowById(message.window)) w->closeRequested = true;
        }
    } else if (event.type == Expose) {
        // The server keeps no copy of a covered window: draw the last frame again.
        X11Window* w = findWindowById(event.xexpose.window);
        if (w && !w->destroyedOutside && event.xexpose.count == 0) putImage(*w, w->images[w->current], 0, 0, w->width, w->height);
    } else if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        std::memset(x11.keycodesKnown, 0, sizeof x11.keycodesKnown);
#ifdef ZU_HAVE_XSHM
    } else if (event.type == x11.completionEvent) {
        const XShmCompletionEvent& completion = reinterpret_cast<XShmCompletionEvent&>(event);
        if (X11Window* w = findWindowById(completion.drawable)) {
            for (int i = 0; i < w->imageCount; ++i) {
                X11Image& image = w->images[i];
                if (image.shared && image.segment.shmseg == completion.shmseg && image.pendingCompletions > 0) {
                    --image.pendingCompletions;
                }
            }
        }
#endif
    }
}

void screenSize(int32_t* width, int32_t* height) {
    *width = x11.display ? DisplayWidth(x11.display, x11.screen) : 0;
    *height = x11.display ? DisplayHeight(x11.display, x11.screen) : 0;
}

// The frame as the window manager reports it on the window; zero without one (or for no window).
void frameSize(void* native, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    *left = *top = *right = *bottom = 0;
    X11Window* w = findWindow(native);
    if (!w || w->destroyedOutside) return;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(x11.display, w->window, x11.netFrameExtents, 0, 4, False, XA_CARDINAL,
                                          &type, &format, &count, &after, &data);
    if (status == Success && type == XA_CARDINAL && format == 32 && count == 4) {
        // Format-32 properties arrive as longs, in the order left, right, top, bottom.
        const long* v = reinterpret_cast<const long*>(data);
        auto thickness = [](long value) { return int32_t(std::clamp(value, 0L, 65535L)); };
        *left = thickness(v[0]);
        *right = thickness(v[1]);
        *top = thickness(v[2]);
        *bottom = thickness(v[3]);
    }
    if (data) XFree(data);
}

void* createWindow(const char* titleUtf8, int32_t x, int32_t y, int32_t clientWidth, int32_t clientHeight) {
    if (!x11.display || clientWidth <= 0 || clientHeight <= 0) return nullptr;
    X11Window** slot = std::find(std::begin(x11.windows), std::end(x11.windows), nullptr);
    if (slot == std::end(x11.windows)) return nullptr;
    const char* title = titleUtf8 ? titleUtf8 : "";

    XSetWindowAttributes attributes{};
    attributes.colormap = x11.colormap;
    attributes.border_pixel = 0;
    attributes.background_pixmap = None;  // the frames paint every pixel; no flash of a background
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    const Window window =
        XCreateWindow(x11.display, RootWindow(x11.display, x11.screen), x, y, unsigned(clientWidth),
                      unsigned(clientHeight), 0, x11.depth, InputOutput, x11.visual,
                      CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attributes);

    XStoreName(x11.display, window, title);
    XChangeProperty(x11.display, window, x11.netWmName, x11.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), int(std::strlen(title)));
    XClassHint* classHint = XAllocClassHint();
    if (!classHint) throw std::bad_alloc();
    std::vector<char> className(title, title + std::strlen(title) + 1);
    classHint->res_name = className.data();
    classHint->res_class = className.data();
    XSetClassHint(x11.display, window, classHint);
    XFree(classHint);
    setFixedSize(window, x, y, clientWidth, clientHeight, true);
    XSetWMProtocols(x11.display, window, &x11.wmDeleteWindow, 1);

    X11Window* w = new X11Window();
    w->window = window;
    w->gc = XCreateGC(x11.display, window, 0, nullptr);
    resizeClient(*w, clientWidth, clientHeight);
    *slot = w;
    XFlush(x11.display);
    return w;
}

void destroyWindow(void* native) {
    X11Window* w = findWindow(native);
    if (!w) return;
    releaseImages(*w);
    XFreeGC(x11.display, w->gc);
    if (w->destroyedOutside) {
        if (x11.lostCount < kMaxWindows) x11.lostWindows[x11.lostCount++] = w->window;
    } else {
        XDestroyWindow(x11.display, w->window);
    }
    XFlush(x11.display);
    *std::find(std::begin(x11.windows), std::end(x11.windows), w) = nullptr;
    delete w;
}

void showWindow(void* native, bool show) {
    X11Window* w = findWindow(native);
    if (!w || w->destroyedOutside) return;
    if (show) {
        XMapWindow(x11.display, w->window);
    } else {
        XUnmapWindow(x11.display, w->window);
    }
    XFlush(x11.display);
}

void setClientSize(void* native, int32_t clientWidth, int32_t clientHeight) {
    X11Window* w = findWindow(native);
    if (!w || w->destroyedOutside || clientWidth <= 0 || clientHeight <= 0) return;
    if (clientWidth == w->width && clientHeight == w->height) return;
    setFixedSize(w->window, 0, 0, clientWidth, clientHeight, false);
    XResizeWindow(x11.display, w->window, unsigned(clientWidth), unsigned(clientHeight));
    resizeClient(*w, clientWidth, clientHeight);
    XFlush(x11.display);
}

// Handles the events the server has sent, with one read a call: those that come in while they are handled
// wait for the next call, where asking again at once cost a read that found nothing, every frame.
bool pollClose(void** native) {
    if (!x11.display) return false;
    for (int queued = XPending(x11.display); queued > 0; --queued) {
        XEvent event;
        XNextEvent(x11.display, &event);
        handleEvent(event);
    }
    for (X11Window* w : x11.windows) {
        if (w && w->closeRequested) {
            w->closeRequested = false;
            *native = w;
            return true;
        }
    }
    return false;
}

// Returns once the server has sent something or the time is up; the caller then pumps with pollClose.
bool waitEvents(uint32_t timeoutMilliseconds) {
    if (!x11.display) return false;
    if (XPending(x11.display) > 0) return true;
    pollfd connection{ConnectionNumber(x11.display), POLLIN, 0};
    poll(&connection, 1, int(std::min<uint32_t>(timeoutMilliseconds, 1u << 30)));
    return true;
}

void moveWindow(void* native, int32_t x, int32_t y) {
    X11Window* w = findWindow(native);
    if (!w || w->destroyedOutside) return;
    XMoveWindow(x11.display, w->window, x, y);
    XFlush(x11.display);
}

// Takes a snapshot of the keyboard: a round trip to the server.
void takeKeymap() {
    ZuX11QueryKeymapNow(x11.display);
    x11.keymapTaken = true;
    x11.keymapTime = std::chrono::steady_clock::now();
}

// The presents whose query leaves with their puts once the server was seen to answer within a send.
constexpr int kQueriesWithPuts = 64;

// Asks for a snapshot of the keyboard as a frame goes out; the answer is taken in by the next read from the
// server, usually the message pump's before the next frame. The query is sent at once, so that a server on a
// processor of its own answers while the frame is packed: sent with the puts, it was answered only once the
// server had copied them, and the next frame waited for that. When the processors are busy the woken server
// runs on this one, within the send, and has answered by its end; a send of its own then only adds a
// wake-up, so the next kQueriesWithPuts queries leave with their frame's puts, ahead of them.
void queryKeymap() {
    ZuX11SendKeymapQuery(x11.display);
    x11.keymapTaken = true;
    x11.keymapTime = std::chrono::steady_clock::now();
    if (x11.queriesWithPuts > 0) {
        --x11.queriesWithPuts;
        return;
    }
    ZuX11SendRequests(x11.display);
    pollfd connection{ConnectionNumber(x11.display), POLLIN, 0};
    if (poll(&connection, 1, 0) > 0) x11.queriesWithPuts = kQueriesWithPuts;
}

// Answers from the snapshot of the keyboard asked for as the last frame went out (waiting for it if it is
// still out), or a new one when that is over a millisecond old: a frame polls several keys, and a query
// made after the frame's put would wait for the server to finish copying it.
bool keyDown(int32_t virtualKey) {
    if (!x11.display || virtualKey < 0 || virtualKey > 255) return false;
    if (!x11.keycodesKnown[virtualKey]) {
        uint32_t keysyms[2] = {0, 0};
        const int count = ZuX11KeysymsForVirtualKey(virtualKey, keysyms);
        for (int i = 0; i < 2; ++i) {
            x11.keycodes[virtualKey][i] = i < count ? XKeysymToKeycode(x11.display, KeySym(keysyms[i])) : 0;
        }
        x11.keycodesKnown[virtualKey] = true;
    }
    ZuX11WaitKeymap(x11.display);
    if (!x11.keymapTaken || std::chrono::steady_clock::now() - x11.keymapTime > std::chrono::milliseconds(1)) {
        takeKeymap();
    }
    const char* keymap = ZuX11KeymapKeys();
    for (KeyCode code : x11.keycodes[virtualKey]) {
        if (code && (uint8_t(keymap[code >> 3]) >> (code & 7)) & 1u) return true;
    }
    return false;
}

// A whole frame goes into the image the server is done with (with two images; else into the one there
// is). The window shows the image of the last frame; only the rows' columns where either image holds a
// pixel other than their common reference value (here the frame's bottom-right pixel) can differ, so only
// those are sent. Each row of the
// image is written only where it can change: in the columns that held other pixels, and at the pixels of
// the new frame that differ from the reference.
// A whole frame packed into an image, band by band: what each band needs. Rows are independent.
struct WholeFrame {
    X11Window* w;
    const ZuX11RowPacker* packer;
    X11Image* image;
    const X11Image* shown;  // may be image itself: each row reads its span before writing it
    const uint8_t* pixels;
    int32_t pitch;
    uint8_t ref[3];
    bool keepsRef;
    bool shownRef;
};

void packWholeRows(void* context, int32_t first, int32_t end) {
    const WholeFrame& f = *static_cast<const WholeFrame*>(context);
    X11Window& w = *f.w;
    const int64_t rowBytes = f.image->image->bytes_per_line;
    uint8_t* target = reinterpret_cast<uint8_t*>(f.image->image->data);
    const ZuX11Span all{0, w.width};
    // The columns of a row that are written for certain: those that held other pixels.
    auto kept = [&](int32_t row) { return f.keepsRef ? f.image->changed[size_t(row)] : all; };
    const ZuX11RowPacker& packer = *f.packer;
    const bool prefetch = !packer.streamStores;  // lines fetched into the cache would only be sent back
    if (prefetch && first < end) ZuX11PrefetchRow(packer, target + first * rowBytes, kept(first));
    for (int32_t row = first; row < end; ++row) {
        const size_t r = size_t(row);
        const ZuX11Span before = f.shown->changed[r];
        const ZuX11Span keep = kept(row);
        if (prefetch && row + 1 < end) ZuX11PrefetchRow(packer, target + (row + 1) * rowBytes, kept(row + 1));
        const ZuX11Span now =
            ZuX11PackOver(packer, f.pixels + int64_t(row) * f.pitch, target + row * rowBytes, w.width, f.ref, keep);
        f.image->changed[r] = now;
        w.sendRows[r] = f.shownRef ? spanUnion(now, before) : all;
    }
    if (packer.streamStores) ZuX11EndStreamedRows();  // before the band is reported done
}

// The store form of the coming whole frame's pack.
bool streamNext(const StoreChoice& c) { return c.frame >= kStoreCycle - kStoreTrial ? !c.stream : c.stream; }

// Counts a whole frame packed in `seconds`, and at a cycle's end keeps the faster form.
void countPack(StoreChoice& c, double seconds) {
    if (c.frame >= kStoreCycle - kStoreTrial) {
        c.trialTime += seconds;
    } else if (c.frame >= kStoreCycle - 2 * kStoreTrial) {
        c.usedTime += seconds;
    }
    if (++c.frame < kStoreCycle) return;
    if (c.trialTime < kStoreGain * c.usedTime) c.stream = !c.stream;
    c.frame = 0;
    c.usedTime = c.trialTime = 0;
}

void presentWhole(X11Window& w, const uint8_t* pixels, int32_t pitch, const ZuRowRunner* runner) {
    const int next = w.imageCount == 2 ? 1 - w.current : w.current;
    X11Image& image = w.images[next];
    const X11Image& shown = w.images[w.current];
    queryKeymap();
    waitForCompletions(w, image);
    WholeFrame frame{&w, streamNext(w.stores) ? &w.streamPacker : &w.packer, &image, &shown, pixels, pitch,
                     {0, 0, 0}, false, false};
    uint8_t* ref = frame.ref;
    std::memcpy(ref, pixels + int64_t(w.height - 1) * pitch + int64_t(w.width - 1) * 3, 3);
    frame.keepsRef = std::memcmp(image.ref, ref, 3) == 0;
    frame.shownRef = std::memcmp(shown.ref, ref, 3) == 0;  // read before image.ref changes: they may be one
    const auto packStart = std::chrono::steady_clock::now();
    ZuRunRows(runner, w.height, packWholeRows, &frame);
    countPack(w.stores, std::chrono::duration<double>(std::chrono::steady_clock::now() - packStart).count());
    std::memcpy(image.ref, ref, 3);
    w.current = next;
    putRows(w, image);
    ZuX11SendRequests(x11.display);
}

void present(void* native, const uint8_t* pixels, int32_t pitch, int32_t x, int32_t y, int32_t width,
             int32_t height, const ZuRowRunner* runner) {
    X11Window* w = findWindow(native);
    // A window destroyed from outside keeps the last frame it showed, for the screenshot.
    if (!w || w->destroyedOutside || !pixels || width <= 0 || height <= 0) return;
    // Only the part that falls inside the client area is drawn.
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t(x) + width, w->width);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + height, w->height);
    if (left >= right || top >= bottom) return;
    const int32_t columns = int32_t(right - left);
    const uint8_t* source = pixels + (top - y) * int64_t(pitch) + (left - x) * 3;
    if (left == 0 && top == 0 && right == w->width && bottom == w->height) {
        presentWhole(*w, source, pitch, runner);
        return;
    }

    // A smaller rectangle goes over the last frame, where the rest of the client area already is.
    X11Image& image = w->images[w->current];
    queryKeymap();
    waitForCompletions(*w, image);
    const int bytesPerPixel = image.image->bits_per_pixel / 8;
    const int64_t rowBytes = image.image->bytes_per_line;
    uint8_t* target = reinterpret_cast<uint8_t*>(image.image->data) + top * rowBytes + left * bytesPerPixel;
    const int64_t rows = bottom - top;
    for (int64_t row = 0; row < rows; ++row) {
        ZuX11PackWith(w->packer, source + row * pitch, target + row * rowBytes, columns);
        ZuX11Span& changed = image.changed[size_t(top + row)];
        changed = spanUnion(changed, ZuX11Span{int32_t(left), int32_t(right)});
    }
    putImage(*w, image, int32_t(left), int32_t(top), columns, int32_t(rows));
    ZuX11SendRequests(x11.display);
}

// The last presented frame, read back from the image it went out in: a covered window still reads whole.
bool readClient(void* native, uint8_t* pixels, int32_t pitch, int32_t width, int32_t height) {
    X11Window* w = findWindow(native);
    if (!w || !pixels || width < 0 || height < 0) return false;
    const int32_t columns = std::min(width, w->width);
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* target = pixels + int64_t(row) * pitch;
        std::memset(target, 0, size_t(width) * 3);
        if (row < w->height) {
            const XImage* image = w->images[w->current].image;
            ZuX11UnpackRow(w->format, reinterpret_cast<const uint8_t*>(image->data) + int64_t(row) * image->bytes_per_line,
                           target, columns);
        }
    }
    return true;
}

const char* failure() { return x11.failure; }

uint32_t ticks() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return uint32_t(uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count()));
}

// The visual the windows use: the default one when it is 24- or 32-bit TrueColor, else such a visual.
bool chooseVisual(std::string* error) {
    Display* d = x11.display;
    Visual* visual = DefaultVisual(d, x11.screen);
    int depth = DefaultDepth(d, x11.screen);
    if (visual->c_class != TrueColor || (depth != 24 && depth != 32)) {
        XVisualInfo info;
        if (XMatchVisualInfo(d, x11.screen, 24, TrueColor, &info) ||
            XMatchVisualInfo(d, x11.screen, 32, TrueColor, &info)) {
            visual = info.visual;
            depth = info.depth;
        } else {
            writeError(error, std::string("display ") + DisplayString(d) + " has no 24- or 32-bit TrueColor visual");
            return false;
        }
    }
    int bitsPerPixel = 0;
    int formatCount = 0;
    if (XPixmapFormatValues* formats = XListPixmapFormats(d, &formatCount)) {
        for (int i = 0; i < formatCount; ++i) {
            if (formats[i].depth == depth) bitsPerPixel = formats[i].bits_per_pixel;
        }
        XFree(formats);
    }
    const uint32_t channels = uint32_t(visual->red_mask | visual->green_mask | visual->blue_mask);
    const uint32_t fill = depth == 32 ? ~channels : 0;  // a 32-bit visual's spare byte is opaque alpha
    const ZuX11PixelFormat format{bitsPerPixel, ImageByteOrder(d) == MSBFirst, uint32_t(visual->red_mask),
                                  uint32_t(visual->green_mask), uint32_t(visual->blue_mask), fill};
    if (!ZuX11PixelFormatUsable(format)) {
        writeError(error, std::string("display ") + DisplayString(d) +
                              " stores TrueColor pixels in a layout this program cannot write");
        return false;
    }
    x11.visual = visual;
    x11.depth = depth;
    x11.fillBits = fill;
    x11.ownColormap = visual != DefaultVisual(d, x11.screen);
    x11.colormap = x11.ownColormap ? XCreateColormap(d, RootWindow(d, x11.screen), visual, AllocNone)
                                   : DefaultColormap(d, x11.screen);
    return true;
}

void closeConnection() {
    ZuX11WaitKeymap(x11.display);  // no handler of ours may outlive the connection
    if (x11.ownColormap) XFreeColormap(x11.display, x11.colormap);
    XCloseDisplay(x11.display);
    x11 = X11Connection{};
}

const ZuBackend* backendRecord() {
    static ZuBackend backend{};
    backend.name = "x11";
    backend.screenSize = screenSize;
    backend.frameSize = frameSize;
    backend.createWindow = createWindow;
    backend.destroyWindow = destroyWindow;
    backend.showWindow = showWindow;
    backend.setClientSize = setClientSize;
    backend.pollClose = pollClose;
    backend.keyDown = keyDown;
    backend.present = present;
    backend.readClient = readClient;
    backend.ticks = ticks;
    backend.waitEvents = waitEvents;
    backend.moveWindow = moveWindow;
    backend.failure = failure;
    // A whole frame's rows are read only in packWholeRows, band by band; the bottom-right pixel read before
    // is the reference, a hint that changes no byte written or sent.
    backend.wholePresentThroughRows = true;
    return &backend;
}

}  // namespace

const ZuBackend* ZuX11Backend(const char* displayName, std::string* error) {
    const char* wanted = displayName ? displayName : std::getenv("DISPLAY");
    if (x11.display) {
        if (!anyWindow()) {
            closeConnection();
        } else if (wanted && std::strcmp(wanted, DisplayString(x11.display)) == 0) {
            return backendRecord();
        } else {
            writeError(error, std::string("the X11 back end already has windows on display ") +
                                  DisplayString(x11.display));
            return nullptr;
        }
    }
    if (!wanted || !*wanted) {
        writeError(error, "no display: DISPLAY is not set");
        return nullptr;
    }
    // A write to a server that has gone away must fail and reach onIoError, not end the process by SIGPIPE
    // before the run's summary and screenshot; a handler the program set itself is left alone.
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, nullptr);
    }
    if (!serverAnswers(wanted, error)) return nullptr;
    Display* display = XOpenDisplay(displayName);
    if (!display) {
        writeError(error, std::string("cannot open display \"") + wanted + "\"");
        return nullptr;
    }
    // From here on a server that goes away ends the run through the platform instead of a hang or a crash,
    // and a window destroyed from outside closes it.
    XSetIOErrorHandler(onIoError);
    x11 = X11Connection{};
    x11.display = display;
    const XErrorHandler previous = XSetErrorHandler(onError);
    if (previous != onError) defaultErrorHandler = previous;
    x11.screen = DefaultScreen(display);
    if (!chooseVisual(error)) {
        XCloseDisplay(display);
        x11 = X11Connection{};
        return nullptr;
    }
    x11.wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
    x11.wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    x11.netFrameExtents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    x11.netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    x11.utf8String = XInternAtom(display, "UTF8_STRING", False);
#ifdef ZU_HAVE_XSHM
    int major = 0, minor = 0;
    Bool pixmaps = False;
    x11.sharedMemory = XShmQueryExtension(display) && XShmQueryVersion(display, &major, &minor, &pixmaps);
    x11.completionEvent = x11.sharedMemory ? XShmGetEventBase(display) + ShmCompletion : -1;
#else
    x11.sharedMemory = false;
    x11.completionEvent = -1;
#endif
    return backendRecord();
}

void ZuX11BackendClose() {
    if (!x11.display) return;
    for (X11Window* w : x11.windows) {
        if (w) destroyWindow(w);
    }
    closeConnection();
}

bool ZuX11BackendSync() {
    if (!x11.display) return false;
    XSync(x11.display, False);
    return true;
}

bool ZuX11BackendUsesSharedMemory() {
    if (!x11.display) return false;
    for (X11Window* w : x11.windows) {
        if (w) return w->images[0].shared;
    }
    return x11.sharedMemory;
}
