#pragma once
// Runs independent pieces of work on the machine's cores: work(i) for every
// i below count, each exactly once, in no particular order, on at most
// max_threads threads (this one included; 0: one per core). Returns when all
// are done. A piece that throws does not stop the others; the exception of
// the lowest such i is thrown again here, so that a failure (out of memory,
// say) reaches the caller as it would without threads. When no thread can be
// started the work is done on this one.
//
// What each piece writes must be its own (a slot of a vector sized before);
// putting the results together in order is the caller's.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

template <typename Work>
void ParallelFor(std::size_t count, const Work& work, std::size_t max_threads = 0) {
    if (count == 0) return;
    if (max_threads == 0) max_threads = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads_wanted = std::min(max_threads, count);
    if (threads_wanted <= 1) {
        for (std::size_t i = 0; i < count; ++i) work(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> failed(count);
    const auto run = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                work(i);
            } catch (...) {
                failed[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    try {
        threads.reserve(threads_wanted - 1);
        while (threads.size() + 1 < threads_wanted) threads.emplace_back(run);
    } catch (const std::system_error&) {  // fewer threads then; the work is the same
    } catch (const std::bad_alloc&) {
    }
    run();
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& e : failed)
        if (e) std::rethrow_exception(e);
}
