// The device's worker threads. A hand-over bumps a generation counter; a worker that finished its last
// share watches the counter for a short while (the next draw of a frame follows at once) and then sleeps on
// a condition variable, so an idle device costs no processor time.
#include "device/workers.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <system_error>

// Toolchains whose standard library has no threads (a MinGW compiler built for the win32 thread model)
// keep every device on one thread.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
#define ZU_HAVE_THREADS 0
#else
#define ZU_HAVE_THREADS 1
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#endif

#if defined(__linux__)
#include <sched.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// The test hook's counts; only tests set them, between thread-count changes.
std::atomic<uint32_t> succeedFirst{0};
std::atomic<uint32_t> failNext{0};
std::atomic<bool> refusalReported{false};

void reportRefusal(const char* reason) {
    if (!refusalReported.exchange(true)) {
        std::fprintf(stderr, "zindrel: worker threads could not be started (%s); drawing on one thread\n", reason);
    }
}

}  // namespace

uint32_t ZuCoreCount() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return uint32_t(count);
    }
#endif
#if ZU_HAVE_THREADS
    const unsigned count = std::thread::hardware_concurrency();
    if (count > 0) return count;
#endif
    return 1;
}

void ZuBandRows(uint32_t rows, uint32_t band, uint32_t bands, uint32_t* begin, uint32_t* end) {
    if (bands == 0 || band >= bands) {
        *begin = *end = rows;
        return;
    }
    *begin = uint32_t(uint64_t(rows) * band / bands);
    *end = uint32_t(uint64_t(rows) * (band + 1) / bands);
}

uint32_t ZuFrameBands(uint32_t rows, uint32_t threads) {
    if (threads <= 1) return 1;
    const uint64_t bands = uint64_t(threads) * 4;
    return uint32_t(bands < rows ? bands : (rows > 0 ? rows : 1));
}

void ZuWorkersFailNextThreads(uint32_t succeed, uint32_t fail) {
    succeedFirst.store(succeed);
    failNext.store(fail);
    refusalReported.store(false);
}

namespace {

// True when the test hook makes this thread creation fail.
[[maybe_unused]] bool refuseByHook() {
    if (succeedFirst.load() > 0) {
        succeedFirst.fetch_sub(1);
        return false;
    }
    if (failNext.load() == 0) return false;
    failNext.fetch_sub(1);
    return true;
}

}  // namespace

#if ZU_HAVE_THREADS

namespace {

// How long a worker or the frame's thread watches for the other side before sleeping: longer than the
// serial passes of a large draw, so the threads stay awake from run to run while a frame is drawn.
constexpr auto kWatch = std::chrono::microseconds(1000);

void relax(uint32_t round) {
    if (round < 1024) {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#elif defined(__aarch64__)
        __asm__ __volatile__("yield");
#endif
    } else {
        std::this_thread::yield();  // more threads than processors: let the others run
    }
}

// Calls ready() until it returns true or the watch time has passed; true when it became ready.
template <class Ready>
bool watch(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + kWatch;
    for (uint32_t round = 0;; ++round) {
        if (ready()) return true;
        if ((round & 63) == 63 && std::chrono::steady_clock::now() >= until) return false;
        relax(round);
    }
}

}  // namespace

// A run is published as one 64-bit ticket: its generation (high 32 bits), its item count (16 bits) and the
// next item to take (low 16 bits). A thread takes an item with one addition to the ticket (no retries, so
// many threads pass one line quickly), and holds it when the count it got was below the items; a thread that
// comes late gets a count past them, at most twice a thread per run, so the count never reaches the item
// field. The job is read only after an item was taken, and a run ends only when every item taken has
// finished, so a thread's items all belong to one run and the job stays valid while anyone runs it.
struct ZuWorkers::State {
    std::mutex mutex;
    std::condition_variable wake;  // workers: a new run, or the stop
    std::condition_variable done;  // the frame's thread: the last item finished
    std::vector<std::thread> threads;
    std::atomic<uint64_t> ticket{0};
    std::atomic<uint32_t> finished{0};
    std::atomic<bool> stopping{false};
    uint32_t sleepers = 0;      // guarded by mutex
    bool callerAsleep = false;  // guarded by mutex
    bool roused = false;        // guarded by mutex: expect() woke the sleepers
    // Written by the frame's thread before a run is published.
    Job job = nullptr;
    void* context = nullptr;

    static uint32_t generationOf(uint64_t t) { return uint32_t(t >> 32); }

    // Runs items of the current run until none is left; returns how many this thread ran.
    uint32_t work() {
        uint32_t ran = 0;
        for (;;) {
            const uint64_t t = ticket.fetch_add(1, std::memory_order_acq_rel);
            const uint32_t next = uint32_t(t & 0xFFFF), items = uint32_t(t >> 16) & 0xFFFF;
            if (next >= items) return ran;
            job(context, next);
            ++ran;
        }
    }

    void serve() {
        uint32_t seen = 0;
        for (;;) {
            uint32_t now = seen;
            auto published = [&] {
                now = generationOf(ticket.load(std::memory_order_acquire));
                return now != seen || stopping.load(std::memory_order_acquire);
            };
            while (!watch(published)) {
                std::unique_lock<std::mutex> lock(mutex);
                ++sleepers;
                roused = false;
                wake.wait(lock, [&] { return roused || published(); });
                --sleepers;
                if (published()) break;
            }
            if (stopping.load(std::memory_order_acquire)) return;
            seen = now;
            const uint32_t ran = work();
            if (ran > 0) finish(ran);
        }
    }

    // Counts items as finished; the thread that finishes the run wakes the frame's thread if it sleeps.
    // The run cannot end before this count, so the ticket is still the run's.
    void finish(uint32_t ran) {
        const uint32_t items = uint32_t(ticket.load(std::memory_order_relaxed) >> 16) & 0xFFFF;
        if (finished.fetch_add(ran, std::memory_order_acq_rel) + ran == items) {
            std::lock_guard<std::mutex> lock(mutex);
            if (callerAsleep) done.notify_one();
        }
    }

    void wakeAll() {
        std::lock_guard<std::mutex> lock(mutex);
        if (sleepers > 0) wake.notify_all();
    }

    // Wakes the sleepers without a run: they find no item and watch again.
    void rouse() {
        std::lock_guard<std::mutex> lock(mutex);
        if (sleepers == 0) return;
        roused = true;
        wake.notify_all();
    }
};

ZuWorkers::~ZuWorkers() { stopAll(); }

void ZuWorkers::stopAll() {
    if (!state_) return;
    state_->stopping.store(true, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->wake.notify_all();
    }
    for (std::thread& thread : state_->threads) thread.join();
    delete state_;
    state_ = nullptr;
    threads_ = 1;
}

uint32_t ZuWorkers::resize(uint32_t count) {
    if (count == 0) count = 1;
    if (count > ZuMaxThreads) count = ZuMaxThreads;
    if (count == threads_) return threads_;
    // Threads are few and made rarely: the set is rebuilt rather than grown or shrunk in place.
    stopAll();
    if (count == 1) return threads_;
    state_ = new State;
    try {
        state_->threads.reserve(count - 1);
        for (uint32_t i = 1; i < count; ++i) {
            if (refuseByHook()) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            State* state = state_;
            state_->threads.emplace_back([state] { state->serve(); });
        }
    } catch (const std::system_error& error) {
        reportRefusal(error.what());
        stopAll();
        return threads_;
    }
    threads_ = count;
    return threads_;
}

void ZuWorkers::expect() {
    if (state_) state_->rouse();
}

void ZuWorkers::run(uint32_t items, Job job, void* context) {
    if (!state_ || items <= 1 || items > ZuMaxItems) {
        for (uint32_t item = 0; item < items; ++item) job(context, item);
        return;
    }
    State& s = *state_;
    s.job = job;
    s.context = context;
    s.finished.store(0, std::memory_order_relaxed);
    const uint32_t generation = State::generationOf(s.ticket.load(std::memory_order_relaxed)) + 1;
    s.ticket.store(uint64_t(generation) << 32 | uint64_t(items) << 16, std::memory_order_release);
    s.wakeAll();
    s.finish(s.work());
    auto allFinished = [&] { return s.finished.load(std::memory_order_acquire) == items; };
    if (watch(allFinished)) return;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.callerAsleep = true;
    s.done.wait(lock, allFinished);
    s.callerAsleep = false;
}

#else  // no threads in this build

struct ZuWorkers::State {};

ZuWorkers::~ZuWorkers() {}
void ZuWorkers::stopAll() {}

uint32_t ZuWorkers::resize(uint32_t count) {
    if (count > 1) reportRefusal("this build has no thread support");
    return threads_;
}

void ZuWorkers::expect() {}

void ZuWorkers::run(uint32_t items, Job job, void* context) {
    for (uint32_t item = 0; item < items; ++item) job(context, item);
}

#endif
