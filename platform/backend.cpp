// Platform layer: the choice of back end below the desktop calls.
#include <cstdio>
#include <cstdlib>

#include "platform/window_table.h"

namespace {

// Keeps two process-wide pointers, the chosen back end and the lost handler; the setters replace
// them and the other calls read them afresh each time.
const ZuBackend* chosenBackend = nullptr;
ZuLostHandler lostHandler = nullptr;

}  // namespace

void ZuPlatformUseBackend(const ZuBackend* backend) { chosenBackend = backend; }

const ZuBackend* ZuPlatformBackend() { return activeBackend(); }

namespace zu {

const ZuBackend* activeBackend() { return chosenBackend ? chosenBackend : ZuHeadlessBackend(); }

}  // namespace zu

void ZuPlatformSetLostHandler(ZuLostHandler handler) { lostHandler = handler; }

void ZuPlatformLost(const char* reason) {
    int code = 1;
    if (lostHandler) {
        code = lostHandler(reason);
    } else {
        std::fprintf(stderr, "zindrel: %s\n", reason ? reason : "the window system is gone");
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit runs no atexit handlers or static destructors and need not flush stdio, hence the two
    // flushes before it.
    std::_Exit(code);
}
