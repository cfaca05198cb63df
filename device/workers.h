// The device's worker threads: made when the thread count is set, kept for the device's life, asleep while
// no work is handed over. The frame's thread works on every run itself.
#pragma once

#include <cstdint>

#include "zindrel/device.h"  // ZuCoreCount, ZuMaxThreads

// Rows [*begin, *end) of band `band` when `rows` rows are cut into `bands` bands of nearly equal height,
// top band first. Bands beyond the rows are empty.
void ZuBandRows(uint32_t rows, uint32_t band, uint32_t bands, uint32_t* begin, uint32_t* end);

// The row bands a frame is cut into on `threads` threads: one on one thread, else four a thread (and no
// more than the rows), so that a thread that comes late or an uneven picture still leaves work to share.
uint32_t ZuFrameBands(uint32_t rows, uint32_t threads);

// The most items one run shares among the threads; a run of more runs them all on the calling thread.
constexpr uint32_t ZuMaxItems = 65000;

class ZuWorkers {
public:
    using Job = void (*)(void* context, uint32_t item);

    ZuWorkers() = default;
    ~ZuWorkers();  // stops and joins every thread
    ZuWorkers(const ZuWorkers&) = delete;
    ZuWorkers& operator=(const ZuWorkers&) = delete;

    // Makes or stops threads until count threads take part in a run (the calling thread is one of them)
    // and returns that count. When the system refuses a thread, every thread made is stopped, 1 is
    // returned, and the first refusal of the process is reported on stderr.
    uint32_t resize(uint32_t count);
    uint32_t count() const { return threads_; }

    // Runs job(context, item) once for every item in [0, items) and returns when all have returned. Thread
    // t (the calling thread is 0) runs items t, t + count(), t + 2 count() ..., so the same item lands on the
    // same thread from run to run; a thread done with its own share runs the share of any thread that
    // has not started, so a worker that wakes late holds nobody up. Not reentrant: a job must not start
    // another run.
    void run(uint32_t items, Job job, void* context);

    // Wakes sleeping workers ahead of a run that follows soon (a draw's first run comes after its set-up):
    // they watch for it instead of waking when it starts.
    void expect();

    template <class F>
    void run(uint32_t items, F& function) {
        run(items, [](void* c, uint32_t item) { (*static_cast<F*>(c))(item); }, &function);
    }

private:
    struct State;
    void stopAll();

    State* state_ = nullptr;
    uint32_t threads_ = 1;
};

// Test hook: after `succeed` more thread creations, the next `fail` fail as if the system refused them, and
// the refusal is reported again (once). ZuWorkersFailNextThreads(0, 0) restores the normal behaviour.
void ZuWorkersFailNextThreads(uint32_t succeed, uint32_t fail);
// Test hook: the next resize to more than one thread fails as if the memory of its threads' shared state
// could not be had, and the failure is reported again (once).
void ZuWorkersFailNextAllocation();

// Test hook: while set, the hand-overs, rouses, finishes and the first wake-up of a stop wake no sleeping
// thread, as if those wake-ups were lost; every run must still end (the frame's thread takes the shares of
// workers that sleep on, and its own sleep is bounded), and so must every stop (it wakes the threads again).
void ZuWorkersLoseWakeups(bool lose);
