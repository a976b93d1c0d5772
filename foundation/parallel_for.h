#pragma once
// Runs one batch of independent pieces of work on the machine's cores:
// work(i) for every i below count, each exactly once, in no particular
// order, on at most max_threads threads (this one included; 0: one per
// core up to 8, never more than there are pieces), through a WorkPool made for the
// batch, its threads started as start says (see platform::Thread). Returns
// when all are done; an exception a piece threw is thrown
// again here (see WorkPool::Run). When no thread can be started the work is
// done on this one.
//
// What each piece writes must be its own (a slot of a vector sized before);
// putting the results together in order is the caller's.
#include <algorithm>
#include <cstddef>
#include <functional>

#include "foundation/work_pool.h"

inline void ParallelFor(std::size_t count, const std::function<void(std::size_t)>& work,
                        std::size_t max_threads = 0,
                        platform::Thread::Start start = platform::Thread::Start::Anywhere) {
    if (count == 0) return;
    if (max_threads == 0) max_threads = WorkPool::CoreThreads();
    WorkPool pool(static_cast<unsigned>(std::min(max_threads, count)), start);
    pool.Run(count, work);
}
