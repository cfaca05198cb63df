// The device's worker threads. A hand-over writes each thread's slot; a worker that finished its last share
// watches its slot for a short while (the next run of a frame follows at once) and then sleeps on a
// condition variable until a hand-over, a draw's rouse or the stop wakes it, so an idle device costs no
// processor time. A wake-up that is lost (some C libraries' condition variables have been seen to lose one
// under load) costs a little time, never the run: a hand-over to a worker that sleeps on is done by the
// frame's thread, whose own sleep in a run is bounded, and a stop is repeated until every thread has ended.
#include "device/workers.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <new>
#include <system_error>

// Toolchains whose standard library has no threads (a MinGW compiler built for the win32 thread model)
// keep every device on one thread.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
#define ZU_HAVE_THREADS 0
#else
#define ZU_HAVE_THREADS 1
#include <condition_variable>
#include <memory>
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
std::atomic<bool> loseWakeups{false};
std::atomic<bool> failAllocation{false};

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

void ZuWorkersLoseWakeups(bool lose) { loseWakeups.store(lose); }

void ZuWorkersFailNextAllocation() {
    failAllocation.store(true);
    refusalReported.store(false);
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

// How long a worker watches its slot after a run before it sleeps. The next run of a draw, the next draw of
// a frame and the next frame at up to 10,000 frames a second come within it and find the worker awake; a run
// after a longer gap pays a wake-up (tens of microseconds at most), small beside the gap. A draw also rouses
// sleeping workers as it starts, so they wake while its set-up goes on. An idle device spins this long once,
// after its last run, and then costs nothing.
constexpr auto kWorkerWatch = std::chrono::microseconds(100);

// How long the frame's thread, done with its own share, watches for the workers' reports before it sleeps:
// the shares of a run end within about the same time, so nearly every run ends within the watch and spares
// the workers a wake-up call at their finish.
constexpr auto kCallerWatch = std::chrono::microseconds(1000);

// The longest the frame's thread sleeps in a run before it looks again (and takes the shares of workers
// that have not started): the bound on what a lost finish wake-up costs. A run is short, so the bound is too.
constexpr auto kCallerRecheck = std::chrono::microseconds(1000);

// How long a stop waits for the threads to end before it wakes them again: the bound on what a lost stop
// wake-up costs (a thread change or a device's end, which are rare).
constexpr auto kStopRecheck = std::chrono::microseconds(1000);

// A share that takes this long has items worth sharing out: the thread then helps with the others' shares.
// Shorter ones (a small frame's bands) are not worth the reads of the other slots.
constexpr auto kLongShare = std::chrono::microseconds(20);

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

// Calls ready() until it returns true or `time` has passed; true when it became ready.
template <class Ready>
bool watch(Ready ready, std::chrono::microseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    for (uint32_t round = 0;; ++round) {
        if (ready()) return true;
        if ((round & 63) == 63 && std::chrono::steady_clock::now() >= until) return false;
        relax(round);
    }
}

}  // namespace

// Each thread has a slot on cache lines of its own. A run hands thread t the items t, t + n, t + 2n ... (n
// threads) by writing its slot's word: the run's generation (high 32 bits), how many items the slot holds
// (16 bits) and how many of them have been taken (low 16 bits). A worker watches its own slot, so a hand-over
// is one write to each slot and no line is fought over; a thread takes items from its own slot first (the same
// rows land on the same thread from run to run, in its cache) and then the shares of threads that have not
// started, so a worker that wakes late holds nobody up; one whose own share took long also helps with what
// is left of the shares begun. An item is taken by a compare-and-swap that checks the generation, so a thread
// of an earlier run takes nothing of a later one; the job is read only after an item was taken, and a run
// ends only when every item taken has finished, so the job stays valid while anyone runs it. A thread that
// ran items reports their count in its slot's second line.
struct ZuWorkers::State {
    struct alignas(128) Slot {
        std::atomic<uint64_t> share{0};
        alignas(64) std::atomic<uint64_t> ran{0};  // the items its thread has run, all runs together
    };

    std::mutex mutex;
    std::condition_variable wake;  // workers: a new run, a rouse, or the stop
    std::condition_variable done;  // the frame's thread: the last item finished, or (at the stop) a worker ended
    std::vector<std::thread> threads;
    std::unique_ptr<Slot[]> slots;
    uint32_t count = 0;  // the threads of a run, the calling one included
    std::atomic<bool> stopping{false};
    std::atomic<uint32_t> sleepers{0};
    std::atomic<bool> callerAsleep{false};
    uint32_t rouses = 0;  // guarded by mutex: expect() woke the sleepers
    size_t ended = 0;  // guarded by mutex: the workers that have returned
    uint32_t generation = 0;  // the frame's thread's own
    uint64_t workersRan = 0;  // the frame's thread's own: the slots' counts summed at the last run's end
    // Written by the frame's thread before a run is published.
    Job job = nullptr;
    void* context = nullptr;

    static uint32_t generationOf(uint64_t word) { return uint32_t(word >> 32); }

    // Takes one item of generation g from slot `from`; false when the slot has none left for g.
    bool take(uint32_t from, uint32_t g, uint32_t* item) {
        std::atomic<uint64_t>& share = slots[from].share;
        uint64_t word = share.load(std::memory_order_acquire);
        for (;;) {
            const uint32_t held = uint32_t(word >> 16) & 0xFFFF, taken = uint32_t(word) & 0xFFFF;
            if (generationOf(word) != g || taken >= held) return false;
            if (share.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
                *item = from + taken * count;
                return true;
            }
        }
    }

    // Runs the items of generation g left in slot `from`; returns how many it ran.
    uint32_t runShare(uint32_t from, uint32_t g) {
        uint32_t ran = 0, item;
        while (take(from, g, &item)) {
            job(context, item);
            ++ran;
        }
        return ran;
    }

    // Runs the items of generation g left in the other slots: of every slot when `started` (a share taken
    // long enough that a slow thread, or one the system stopped, is worth helping), else only the shares
    // whose threads have not started (asleep, or not yet woken), since a thread that has started gets through
    // its own share and taking from it would only pull its rows into another cache. Returns how many items
    // it ran. The slots are read all at once (the reads overlap).
    uint32_t runOthers(uint32_t self, uint32_t g, bool started) {
        uint64_t words[ZuMaxThreads];
        for (uint32_t t = 0; t < count; ++t) words[t] = slots[t].share.load(std::memory_order_relaxed);
        uint32_t ran = 0;
        for (uint32_t k = 1; k < count; ++k) {
            const uint32_t from = self + k < count ? self + k : self + k - count;
            const uint64_t word = words[from];
            const uint32_t held = uint32_t(word >> 16) & 0xFFFF, taken = uint32_t(word) & 0xFFFF;
            if (generationOf(word) == g && taken < held && (started || taken == 0)) ran += runShare(from, g);
        }
        return ran;
    }

    // Runs the thread's own share of generation g, then the others' (runOthers); report(n) is told of every
    // n > 0 items run. The own share is reported before the others' are looked at, so the look costs the run
    // nothing when every thread came in time.
    template <class Report>
    void work(uint32_t self, uint32_t g, Report report) {
        const auto start = std::chrono::steady_clock::now();
        uint32_t ran = runShare(self, g);
        if (ran > 0) report(ran);
        const bool longShare = std::chrono::steady_clock::now() - start >= kLongShare;
        while ((ran = runOthers(self, g, longShare)) > 0) report(ran);
    }

    void serve(uint32_t self) {
        uint32_t seen = 0;
        uint64_t total = 0;
        std::atomic<uint64_t>& share = slots[self].share;
        for (;;) {
            uint32_t now = seen;
            auto published = [&] {
                now = generationOf(share.load(std::memory_order_acquire));
                return now != seen || stopping.load(std::memory_order_acquire);
            };
            if (!watch(published, kWorkerWatch)) {
                std::unique_lock<std::mutex> lock(mutex);
                const uint32_t rousedAt = rouses;
                sleepers.fetch_add(1);  // before the look under the lock: a run published after it wakes us
                wake.wait(lock, [&] { return rouses != rousedAt || published(); });
                sleepers.fetch_sub(1);
                if (!published()) continue;  // roused ahead of a run: watch for it
            }
            if (stopping.load(std::memory_order_acquire)) {
                std::lock_guard<std::mutex> lock(mutex);
                ++ended;
                done.notify_all();
                return;
            }
            seen = now;
            work(self, now, [&](uint32_t ran) { finish(self, total += ran); });
        }
    }

    // Reports a worker's items as finished; wakes the frame's thread if it sleeps.
    void finish(uint32_t self, uint64_t total) {
        slots[self].ran.store(total);
        if (callerAsleep.load() && !loseWakeups.load(std::memory_order_relaxed)) {
            std::lock_guard<std::mutex> lock(mutex);
            done.notify_all();  // one waiter; a broadcast keeps clear of the single-wake path
        }
    }

    // The items of the current run the workers report finished: a worker reports only once it has
    // finished all it took, so the counts summed at a run's end hold no item of the run still going.
    uint64_t finishedByWorkers() const {
        uint64_t total = 0;
        for (uint32_t t = 1; t < count; ++t) total += slots[t].ran.load();
        return total - workersRan;
    }

    // Publishes a run of `items` items to every slot, the workers' first, and wakes any sleeper.
    void publish(uint32_t g, uint32_t items) {
        for (uint32_t k = 1; k <= count; ++k) {
            const uint32_t t = k < count ? k : 0;
            const uint32_t held = items > t ? (items - 1 - t) / count + 1 : 0;
            slots[t].share.store(uint64_t(g) << 32 | uint64_t(held) << 16, std::memory_order_release);
        }
        // Read with an addition: a worker that counts itself a sleeper after it reads what was written above
        // (the additions are ordered, and each one sees the writes before the one it follows).
        if (sleepers.fetch_add(0) > 0 && !loseWakeups.load(std::memory_order_relaxed)) {
            std::lock_guard<std::mutex> lock(mutex);
            wake.notify_all();
        }
    }

    // Wakes the sleepers without a run: they find no item and watch again.
    void rouse() {
        if (sleepers.load() == 0 || loseWakeups.load(std::memory_order_relaxed)) return;
        std::lock_guard<std::mutex> lock(mutex);
        ++rouses;
        wake.notify_all();
    }
};

ZuWorkers::~ZuWorkers() { stopAll(); }

void ZuWorkers::stopAll() {
    if (!state_) return;
    State& s = *state_;
    s.stopping.store(true, std::memory_order_release);
    // A worker that sleeps through the stop's wake-up is woken again until every worker has ended; the test
    // hook loses the first wake-up only, as a wake-up lost is one missed, not every one after it.
    for (bool first = true;; first = false) {
        std::unique_lock<std::mutex> lock(s.mutex);
        if (!first || !loseWakeups.load(std::memory_order_relaxed)) s.wake.notify_all();
        if (s.done.wait_for(lock, kStopRecheck, [&] { return s.ended == s.threads.size(); })) break;
    }
    for (std::thread& thread : s.threads) thread.join();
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
    try {
        if (failAllocation.exchange(false)) throw std::bad_alloc();
        state_ = new State;
        state_->count = count;
        state_->slots.reset(new State::Slot[count]);
        state_->threads.reserve(count - 1);
        for (uint32_t i = 1; i < count; ++i) {
            if (refuseByHook()) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            State* state = state_;
            state_->threads.emplace_back([state, i] { state->serve(i); });
        }
    } catch (const std::system_error& error) {
        reportRefusal(error.what());
        stopAll();
        return threads_;
    } catch (const std::bad_alloc&) {
        // The threads' shared state could not be made: handled as a refused thread.
        reportRefusal("out of memory");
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
    const uint32_t g = ++s.generation;
    s.publish(g, items);
    uint32_t own = 0;
    s.work(0, g, [&](uint32_t ran) { own += ran; });
    // While it waits for the reports, this thread looks again now and then for shares not started: after
    // every 256 looks while it watches, and after every bounded sleep.
    auto finished = [&] { return own + s.finishedByWorkers() == items; };
    uint32_t round = 0;
    auto watched = [&] {
        if (finished()) return true;
        if ((++round & 255) == 0) own += s.runOthers(0, g, false);
        return false;
    };
    if (!watch(watched, kCallerWatch)) {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(s.mutex);
                s.callerAsleep.store(true);  // before the look under the lock: a worker finishing after it wakes us
                const bool all = s.done.wait_for(lock, kCallerRecheck, finished);
                s.callerAsleep.store(false);
                if (all) break;
            }
            own += s.runOthers(0, g, false);  // outside the lock, which finishing workers take
        }
    }
    s.workersRan += items - own;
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
