// Platform layer: handing memory the process has freed back to the system.
#pragma once

// Returns to the system what the C library's allocator keeps of freed memory, where it keeps some (freed
// blocks of middling size may stay with the process for its later allocations); elsewhere does nothing.
// Takes time in proportion to the memory the allocator manages: for rare moments, such as the end of a
// device's large tables.
void ZuReturnFreedMemory();
