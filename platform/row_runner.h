// Platform layer: threads lent by the layer above for the platform's work on a frame's rows (the present's
// copy into the window's image), without the platform knowing whose threads they are.
#pragma once

#include <cstdint>

#include "zindrel/win32_handles.h"

// Work on rows [first, end) of a frame; bands of rows are disjoint, so several may run at once.
using ZuRowsJob = void (*)(void* context, int32_t first, int32_t end);

// A way to run a job over every row of a frame: run(self, rows, job, context) calls job on bands that
// together cover rows [0, rows) once each, on any of the lender's threads, and returns when all have
// returned. It is called on the thread that presents, never from within one of its own jobs. The lender may
// still have work on the rows (drawing that waits): a band's rows are final when its job starts, and all
// rows when run returns. Before reading or writing rows [first, end) any other way, the platform calls
// settle(self, first, end) (when not null), which makes those rows final at once.
struct ZuRowRunner {
    void (*run)(void* self, int32_t rows, ZuRowsJob job, void* context);
    void* self;
    void (*settle)(void* self, int32_t first, int32_t end) = nullptr;
};

// Runs job over rows [0, rows): through runner when given, else as one band on the calling thread.
void ZuRunRows(const ZuRowRunner* runner, int32_t rows, ZuRowsJob job, void* context);

// Lends runner to the copies from the memory context `dc` to a window (BitBlt), and its settle to every other
// read or write of the context's pixels (BitBlt between memory contexts, TextOutW); null takes it back. The
// runner (copied) and its self must stay valid until it is taken back or the context is deleted. Where the
// system's own BitBlt copies (Windows) nothing is lent and false is returned; false also for a context that
// is not a memory context.
bool ZuLendPresentRows(HDC dc, const ZuRowRunner* runner);
