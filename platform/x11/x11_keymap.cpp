// The keyboard's state from a query whose answer is not waited for, through Xlib's handlers of
// asynchronous replies, and a flush that reads nothing. Kept apart because Xlib's internal header defines
// macros such as min and max.
#include "platform/x11/x11_keymap.h"

#include <chrono>
#include <cstring>

#include <X11/Xlibint.h>
#include <X11/Xproto.h>
#include <poll.h>

namespace {

// One query at a time. Plain data only, so nothing here runs at process exit.
struct KeymapQuery {
    _XAsyncHandler handler;
    Display* display;
    unsigned long sequence;
    bool pending;
    char keys[32];
};

KeymapQuery query;

// How long an answer is waited for by itself before a round trip makes sure of it: far longer than a
// server takes to answer, short enough that a lost answer costs one slow frame.
constexpr int kAnswerWaitMilliseconds = 100;

void forget() {
    if (query.pending) {
        Display* dpy = query.display;
        DeqAsyncHandler(dpy, &query.handler);
    }
    query.pending = false;
}

// Takes in the reply to our query; every other reply is left to whoever waits for it.
Bool takeReply(Display* dpy, xReply* reply, char* buffer, int length, XPointer) {
    if (!query.pending || dpy != query.display || dpy->last_request_read != query.sequence) return False;
    if (reply->generic.type != X_Reply) return False;
    // The answer is returned in place when the reply already holds all of it, else read into room.
    xQueryKeymapReply room;
    const char* answer = _XGetAsyncReply(dpy, reinterpret_cast<char*>(&room), reply, buffer, length,
                                         (SIZEOF(xQueryKeymapReply) - SIZEOF(xReply)) >> 2, True);
    std::memcpy(query.keys, reinterpret_cast<const xQueryKeymapReply*>(answer)->map, sizeof query.keys);
    forget();
    return True;
}

}  // namespace

void ZuX11SendKeymapQuery(Display* dpy) {
    if (query.pending) ZuX11WaitKeymap(dpy);
    LockDisplay(dpy);
    xReq* request;
    GetEmptyReq(QueryKeymap, request);
    (void)request;
    query.display = dpy;
    query.sequence = dpy->request;
    query.handler.next = dpy->async_handlers;
    query.handler.handler = takeReply;
    query.handler.data = nullptr;
    dpy->async_handlers = &query.handler;
    query.pending = true;
    UnlockDisplay(dpy);
    SyncHandle();
}

bool ZuX11KeymapPending() { return query.pending; }

void ZuX11WaitKeymap(Display* dpy) {
    if (!query.pending) return;
    // The answer comes ahead of whatever was sent after the query (a frame's puts), so it is read as soon as
    // it arrives; a sync would wait for the server to finish those as well.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(kAnswerWaitMilliseconds);
    for (;;) {
        XEventsQueued(dpy, QueuedAfterFlush);  // takes in what has arrived, the answer through takeReply
        if (!query.pending) return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now()).count();
        if (left <= 0) break;
        pollfd connection{ConnectionNumber(dpy), POLLIN, 0};
        poll(&connection, 1, int(left));
    }
    XSync(dpy, False);  // the server answers in order: our reply comes in before the sync's own
    if (query.pending) ZuX11QueryKeymapNow(dpy);
}

const char* ZuX11KeymapKeys() { return query.keys; }

void ZuX11QueryKeymapNow(Display* dpy) {
    forget();
    XQueryKeymap(dpy, query.keys);
}

void ZuX11SendRequests(Display* dpy) {
    LockDisplay(dpy);
    // Requests enter the buffer only once Xlib holds the connection's socket, so a buffer that holds any
    // may be sent as it stands; an empty one has nothing to send.
    if (dpy->bufptr != dpy->buffer) _XSend(dpy, nullptr, 0);
    UnlockDisplay(dpy);
}
