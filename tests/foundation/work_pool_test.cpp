#include "foundation/work_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <stdexcept>

namespace {

TEST(WorkPool, EveryJobRunsOnceWithAnyNumberOfThreads) {
    for (unsigned threads : {1u, 2u, 5u}) {
        WorkPool pool(threads);
        EXPECT_EQ(pool.Threads(), threads);
        // Batches back to back, of sizes below, at and far above the
        // parallel threshold, and empty ones.
        for (std::size_t count : {0u, 1u, 3u, 16u, 17u, 1000u}) {
            for (int round = 0; round < 50; ++round) {
                std::vector<int> runs(count, 0);
                pool.Run(count, [&](std::size_t i) { ++runs[i]; }, 16);
                EXPECT_EQ(std::count(runs.begin(), runs.end(), 1),
                          static_cast<std::ptrdiff_t>(count))
                    << threads << " threads, " << count << " jobs";
            }
        }
    }
}

// A worker still finishing one batch while the next is set up must neither
// take jobs of the new batch under the old one's bounds nor run a job after
// Run returned: batches of changing sizes, each with counters of its own
// that die when its Run returns.
TEST(WorkPool, BatchesOfChangingSizesRunEachJobOnceAndWithinTheirRun) {
    WorkPool pool(4);
    const std::size_t sizes[] = {3, 700, 40, 1500, 2, 257};
    for (int round = 0; round < 3000; ++round) {
        const std::size_t count = sizes[round % 6];
        auto runs = std::make_unique<std::atomic<int>[]>(count);
        pool.Run(count, [&, count](std::size_t i) {
            ASSERT_LT(i, count);
            runs[i].fetch_add(1, std::memory_order_relaxed);
        });
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(runs[i].load(), 1) << "round " << round << ", job " << i << " of " << count;
    }
}

TEST(WorkPool, OneThreadRunsTheJobsInOrderOnTheCaller) {
    WorkPool pool(1);
    std::vector<std::size_t> order;
    pool.Run(5, [&](std::size_t i) { order.push_back(i); });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

TEST(WorkPool, AJobsExceptionReachesTheCallerAndThePoolGoesOn) {
    WorkPool pool(4);
    EXPECT_THROW(pool.Run(200,
                          [](std::size_t i) {
                              if (i == 150) throw std::runtime_error("job 150");
                          }),
                 std::runtime_error);
    std::vector<std::size_t> values(300);
    pool.Run(values.size(), [&](std::size_t i) { values[i] = i; });
    EXPECT_EQ(std::accumulate(values.begin(), values.end(), std::size_t{0}), 299u * 300 / 2);
}

}  // namespace
