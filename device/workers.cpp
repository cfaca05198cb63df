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

uint32_t ZuFrameBands(uint32_t rows, uint32_t shares) {
    if (shares <= 1) return 1;
    const uint64_t bands = uint64_t(shares) * 4;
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

// How long a worker or the frame's thread watches for the other side before sleeping.
constexpr auto kWatch = std::chrono::microseconds(200);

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

struct ZuWorkers::State {
    std::mutex mutex;
    std::condition_variable wake;  // workers: a new generation
    std::condition_variable done;  // the frame's thread: the last worker finished
    std::vector<std::thread> threads;
    std::atomic<uint64_t> generation{0};
    std::atomic<uint32_t> remaining{0};
    uint32_t sleepers = 0;  // guarded by mutex
    bool callerAsleep = false;  // guarded by mutex
    // Written by the frame's thread before a generation is published, read by workers after.
    Job job = nullptr;
    void* context = nullptr;
    uint32_t shares = 1;

    void serve(uint32_t share, uint64_t seen) {
        for (;;) {
            uint64_t now = seen;
            auto published = [&] { return (now = generation.load(std::memory_order_acquire)) != seen; };
            if (!watch(published)) {
                std::unique_lock<std::mutex> lock(mutex);
                ++sleepers;
                wake.wait(lock, published);
                --sleepers;
            }
            seen = now;
            if (!job) return;  // stop
            if (share < shares) job(context, share, shares);
            if (remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                std::lock_guard<std::mutex> lock(mutex);
                if (callerAsleep) done.notify_one();
            }
        }
    }

    // Publishes a generation: the job fields are set before it.
    void publish() {
        std::lock_guard<std::mutex> lock(mutex);
        generation.fetch_add(1, std::memory_order_release);
        if (sleepers > 0) wake.notify_all();
    }

    void awaitWorkers() {
        auto finished = [&] { return remaining.load(std::memory_order_acquire) == 0; };
        if (watch(finished)) return;
        std::unique_lock<std::mutex> lock(mutex);
        callerAsleep = true;
        done.wait(lock, finished);
        callerAsleep = false;
    }
};

ZuWorkers::~ZuWorkers() { stopAll(); }

void ZuWorkers::stopAll() {
    if (!state_) return;
    if (!state_->threads.empty()) {
        state_->job = nullptr;
        state_->remaining.store(uint32_t(state_->threads.size()), std::memory_order_relaxed);
        state_->publish();
        for (std::thread& thread : state_->threads) thread.join();
    }
    delete state_;
    state_ = nullptr;
    shares_ = 1;
}

uint32_t ZuWorkers::resize(uint32_t count) {
    if (count == 0) count = 1;
    if (count > ZuMaxThreads) count = ZuMaxThreads;
    if (count == shares_) return shares_;
    // Threads are few and made rarely: the set is rebuilt rather than grown or shrunk in place.
    stopAll();
    if (count == 1) return shares_;
    state_ = new State;
    try {
        state_->threads.reserve(count - 1);
        for (uint32_t share = 1; share < count; ++share) {
            if (refuseByHook()) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            State* state = state_;
            state_->threads.emplace_back([state, share] { state->serve(share, 0); });
        }
    } catch (const std::system_error& error) {
        reportRefusal(error.what());
        stopAll();
        return shares_;
    }
    shares_ = count;
    return shares_;
}

void ZuWorkers::run(Job job, void* context) {
    if (!state_ || shares_ == 1) {
        job(context, 0, 1);
        return;
    }
    state_->job = job;
    state_->context = context;
    state_->shares = shares_;
    state_->remaining.store(shares_ - 1, std::memory_order_relaxed);
    state_->publish();
    job(context, 0, shares_);
    state_->awaitWorkers();
}

#else  // no threads in this build

struct ZuWorkers::State {};

ZuWorkers::~ZuWorkers() {}
void ZuWorkers::stopAll() {}

uint32_t ZuWorkers::resize(uint32_t count) {
    if (count > 1) reportRefusal("this build has no thread support");
    return shares_;
}

void ZuWorkers::run(Job job, void* context) { job(context, 0, 1); }

#endif
