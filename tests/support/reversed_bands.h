// Test support: a lender of rows that runs a frame's bands of three rows last band first, on the calling
// thread, so that a present whose rows depend on one another's order shows it.
#pragma once

#include "platform/row_runner.h"

inline ZuRowRunner ZuReversedBands() {
    auto run = [](void*, int32_t rows, ZuRowsJob job, void* context) {
        for (int32_t end = rows; end > 0; end -= 3) job(context, end > 3 ? end - 3 : 0, end);
    };
    return ZuRowRunner{run, nullptr};
}
