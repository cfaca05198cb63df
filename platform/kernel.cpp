// Platform layer: the base services, the millisecond tick counter and narrow-to-wide text conversion.
#include <cstring>
#include <limits>

#include "platform/text.h"
#include "platform/window_table.h"

namespace zu {

// Milliseconds from the back end's clock, wrapping at 2^32.
DWORD GetTickCount() {
    const ZuBackend* backend = activeBackend();
    return backend->ticks ? backend->ticks() : 0;
}

// Converts narrow text (the ANSI code page taken to be UTF-8, as on the desktops this runs on) to UTF-16; the
// units written, the units needed when wideLength is 0, or 0 when the buffer is too small.
int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, LPWSTR wide, int wideLength) {
    if (codePage != CP_ACP && codePage != CP_UTF8) return 0;
    if (!text || length == 0 || length < -1 || wideLength < 0) return 0;
    if (wideLength > 0 && !wide) return 0;
    // Length −1: the terminated string, terminator included.
    const size_t bytes = length == -1 ? std::strlen(text) + 1 : size_t(length);
    const std::u16string converted = ZuUtf8ToWide(text, bytes);
    if (converted.size() > size_t(std::numeric_limits<int>::max())) return 0;
    const int count = int(converted.size());
    if (wideLength == 0) return count;  // the size the caller must provide
    if (count > wideLength) return 0;   // too small: nothing written
    std::memcpy(wide, converted.data(), converted.size() * sizeof(WCHAR));
    return count;
}

}  // namespace zu
