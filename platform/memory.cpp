// Platform layer: handing memory the process has freed back to the system.
#include "platform/memory.h"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ZuReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);  // every arena, the free pages amid the used ones included
#endif
}
