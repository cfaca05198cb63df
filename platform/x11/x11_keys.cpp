// Virtual-key codes of the desktop calls, as X keysyms.
#include "platform/x11/x11_keys.h"

#include <X11/keysym.h>

namespace {

// Turns a virtual-key code into the X keysyms that count as it: letters, digits and function keys
// by offset within contiguous keysym ranges, the rest by a linear search of a small table.
struct ZuKeyName {
    int32_t virtualKey;
    uint32_t first;
    uint32_t second;  // 0: none
};

const ZuKeyName kNamedKeys[] = {
    {0x08, XK_BackSpace, 0},   {0x09, XK_Tab, 0},         {0x0D, XK_Return, XK_KP_Enter},
    {0x10, XK_Shift_L, XK_Shift_R}, {0x11, XK_Control_L, XK_Control_R}, {0x12, XK_Alt_L, XK_Alt_R},
    {0x1B, XK_Escape, 0},      {0x20, XK_space, 0},       {0x25, XK_Left, 0},
    {0x26, XK_Up, 0},          {0x27, XK_Right, 0},       {0x28, XK_Down, 0},
};

}  // namespace

int ZuX11KeysymsForVirtualKey(int32_t virtualKey, uint32_t keysyms[2]) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        keysyms[0] = uint32_t(XK_a + (virtualKey - 'A'));  // one key carries both cases
        return 1;
    }
    if (virtualKey >= '0' && virtualKey <= '9') {
        keysyms[0] = uint32_t(XK_0 + (virtualKey - '0'));
        return 1;
    }
    if (virtualKey >= 0x70 && virtualKey <= 0x7B) {  // F1 to F12
        // Code 0x74 is 4 past 0x70, so it gives XK_F1 + 4, which is XK_F5.
        keysyms[0] = uint32_t(XK_F1 + (virtualKey - 0x70));
        return 1;
    }
    for (const ZuKeyName& key : kNamedKeys) {
        if (key.virtualKey != virtualKey) continue;
        keysyms[0] = key.first;
        // Stored even when 0, while the range branches above leave this slot untouched, so callers
        // must go by the returned count.
        keysyms[1] = key.second;
        return key.second ? 2 : 1;
    }
    // Neither slot has been written here.
    return 0;
}
