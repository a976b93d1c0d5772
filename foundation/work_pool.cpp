#include "foundation/work_pool.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace {
// How long an idle worker looks for the next batch before it sleeps.
constexpr std::chrono::microseconds LINGER{200};
// How next_ keeps the batch's number and the next job's index.
constexpr int INDEX_BITS = 40;
constexpr std::uint64_t INDEX_MASK = (std::uint64_t{1} << INDEX_BITS) - 1;
}  // namespace

unsigned WorkPool::MachineThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

// Past eight, a batch of a run's pieces (a few dozen) gains nothing on the
// threads' start and their waits (measured on 15 cores: 8 threads 7.3 ms,
// 15 threads 8.1 ms for a whole server run).
unsigned WorkPool::CoreThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

WorkPool::WorkPool(unsigned threads, platform::Thread::Start start) {
    try {
        while (workers_.size() + 1 < threads) workers_.emplace_back([this] { Serve(); }, start);
    } catch (const std::system_error&) {  // fewer threads then; the work is the same
    }
}

WorkPool::~WorkPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (platform::Thread& t : workers_) t.Join();
}

void WorkPool::Run(std::size_t count, const std::function<void(std::size_t)>& job,
                   std::size_t min_parallel) {
    if (workers_.empty() || count < std::max<std::size_t>(min_parallel, 2)) {
        for (std::size_t i = 0; i < count; ++i) job(i);
        return;
    }
    std::uint64_t batch;
    {
        // A worker that woke for the last batch after it was done may still
        // be looking at it: the batch is not changed under its feet.
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return sharing_ == 0; });
        job_ = &job;
        count_.store(count, std::memory_order_relaxed);
        // Chunks small enough to even out uneven jobs, large enough that
        // taking one costs little beside it.
        chunk_.store(std::max<std::size_t>(1, count / (Threads() * 4)),
                     std::memory_order_relaxed);
        failed_ = nullptr;
        finished_ = 0;
        batch = batch_ + 1;
        next_ = batch << INDEX_BITS;
        batch_ = batch;
    }
    wake_.notify_all();
    Share(batch);
    // The workers' last jobs often end within microseconds: the caller looks
    // for that a little while before it sleeps (a sleep and a wake-up for
    // each batch of a long run of short ones cost more than the jobs).
    const auto until = std::chrono::steady_clock::now() + LINGER;
    while (finished_ < count && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    // Every job done, and no worker still inside the batch: job may go.
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return finished_ >= count && sharing_ == 0; });
    job_ = nullptr;
    if (failed_) std::rethrow_exception(std::exchange(failed_, nullptr));
}

void WorkPool::Share(std::uint64_t batch) {
    for (;;) {
        std::uint64_t at = next_;
        std::size_t begin, end;
        do {
            if (at >> INDEX_BITS != batch) return;  // a later batch: not this worker's
            begin = static_cast<std::size_t>(at & INDEX_MASK);
            // A later batch's count here at worst fails the exchange below.
            const std::size_t count = count_.load(std::memory_order_relaxed);
            if (begin >= count) return;
            end = std::min(count, begin + chunk_.load(std::memory_order_relaxed));
        } while (!next_.compare_exchange_weak(at, (batch << INDEX_BITS) | end));
        try {
            for (std::size_t i = begin; i < end; ++i) (*job_)(i);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failed_) failed_ = std::current_exception();
        }
        // The one who finishes the batch wakes the caller.
        if (finished_.fetch_add(end - begin) + (end - begin) ==
            count_.load(std::memory_order_relaxed)) {
            std::lock_guard<std::mutex> lock(mutex_);
            done_.notify_all();
        }
    }
}

void WorkPool::Serve() {
    std::uint64_t seen = 0;
    for (;;) {
        const auto until = std::chrono::steady_clock::now() + LINGER;
        while (batch_ == seen && !stop_ && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || batch_ != seen; });
            if (stop_) return;
            seen = batch_;
            ++sharing_;
        }
        Share(seen);
        std::lock_guard<std::mutex> lock(mutex_);
        if (--sharing_ == 0) done_.notify_all();
    }
}
