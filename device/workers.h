// The device's worker threads: made when the thread count is set, kept for the device's life, asleep while
// no work is handed over. The frame's thread takes the first share of every job itself.
#pragma once

#include <cstdint>

// The processors this process may run on (its affinity mask where the system has one), at least 1.
uint32_t ZuCoreCount();

// The most threads a device runs; a larger request gets this many.
constexpr uint32_t ZuMaxThreads = 256;

// Rows [*begin, *end) of band `band` when `rows` rows are cut into `bands` bands of nearly equal height,
// top band first. Bands beyond the rows are empty.
void ZuBandRows(uint32_t rows, uint32_t band, uint32_t bands, uint32_t* begin, uint32_t* end);

// The row bands a frame is cut into on `shares` threads: one on one thread, else four a thread (and no more
// than the rows), so that uneven pictures still share the work fairly. Share s clears and draws bands s,
// s + shares, s + 2 × shares, …: the same rows in the clear and in every draw.
uint32_t ZuFrameBands(uint32_t rows, uint32_t shares);

class ZuWorkers {
public:
    using Job = void (*)(void* context, uint32_t share, uint32_t shares);

    ZuWorkers() = default;
    ~ZuWorkers();  // stops and joins every thread
    ZuWorkers(const ZuWorkers&) = delete;
    ZuWorkers& operator=(const ZuWorkers&) = delete;

    // Makes or stops threads until count shares run at once (the calling thread is one of them) and returns
    // that count. When the system refuses a thread, every thread made is stopped, 1 is returned, and the
    // first refusal of the process is reported on stderr.
    uint32_t resize(uint32_t count);
    uint32_t count() const { return shares_; }

    // Runs job(context, share, count()) for every share, share 0 on the calling thread, and returns when all
    // have returned. Not reentrant: a job must not run another.
    void run(Job job, void* context);

    template <class F>
    void run(F& function) {
        run([](void* c, uint32_t share, uint32_t shares) { (*static_cast<F*>(c))(share, shares); }, &function);
    }

private:
    struct State;
    void stopAll();

    State* state_ = nullptr;
    uint32_t shares_ = 1;
};

// Test hook: after `succeed` more thread creations, the next `fail` fail as if the system refused them, and
// the refusal is reported again (once). ZuWorkersFailNextThreads(0, 0) restores the normal behaviour.
void ZuWorkersFailNextThreads(uint32_t succeed, uint32_t fail);
