#pragma once
// A few threads that share out the numbered jobs of one batch at a time:
// Run(count, job) calls job(0) ... job(count - 1), each once, spread over the
// pool's threads and the caller's, and returns when all are done. Jobs of one
// batch must not depend on each other; what they write goes to slots of
// their own, so that the caller reads the results in job order, the same
// with any number of threads. A pool of one thread runs the jobs in order on
// the caller's.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/thread.h"

class WorkPool {
   public:
    // The threads worth using on this machine for the checks (at most 4:
    // their batches are short, and more threads wait more on each other).
    static unsigned MachineThreads();
    // One thread a core (at most 8), for a single batch of long jobs (ParallelFor).
    static unsigned CoreThreads();

    // start: where the workers start (see platform::Thread).
    explicit WorkPool(unsigned threads = 1,
                      platform::Thread::Start start = platform::Thread::Start::Anywhere);
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;
    virtual ~WorkPool();

    unsigned Threads() const { return static_cast<unsigned>(workers_.size()) + 1; }

    // Runs the batch; batches smaller than min_parallel run on the caller's
    // thread alone (sharing them out would cost more than it saves). The
    // first exception a job throws is thrown again here, once all are done.
    void Run(std::size_t count, const std::function<void(std::size_t)>& job,
             std::size_t min_parallel = 1);

   private:
    void Serve();
    // Takes chunks of the batch numbered batch until none is left.
    void Share(std::uint64_t batch);

    std::vector<platform::Thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    // The batch: set by Run while no chunk of it can be taken.
    const std::function<void(std::size_t)>* job_ = nullptr;
    // Atomic, since a worker that has just finished a batch may still look
    // at them as the caller sets up the next one.
    std::atomic<std::size_t> count_{0}, chunk_{1};
    // The batch's number (high bits) and its next job (low bits), taken in
    // one step, so that a worker that wakes late takes nothing of a later
    // batch by mistake. A worker looks for the next batch a little while
    // before it sleeps, since batches often follow each other closely.
    std::atomic<std::uint64_t> next_{0};
    std::atomic<std::size_t> finished_{0};  // jobs of the batch done
    std::atomic<std::uint64_t> batch_{0};
    std::atomic<bool> stop_{false};
    int sharing_ = 0;  // workers inside Share (under mutex_)
    std::exception_ptr failed_;
};
