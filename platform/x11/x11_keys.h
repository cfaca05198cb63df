// Virtual-key codes of the desktop calls, as X keysyms.
#pragma once

#include <cstdint>

// Writes the keysyms that count as the virtual key (a letter is its upper-case character code) and
// returns how many there are: 0 for a code with no key here, 2 where a left and a right key both count.
int ZuX11KeysymsForVirtualKey(int32_t virtualKey, uint32_t keysyms[2]);
