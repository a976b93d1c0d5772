// A thread of the program's own: its body runs once, waiting for it waits
// for the body, a moved thread is still waited for; and once started it may
// run on every core its parent may.
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

TEST(Thread, EachBodyRunsOnceAndIsWaitedForHoweverItIsHeld) {
    std::atomic<int> runs{0};
    const auto slow = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++runs;
    };
    platform::Thread joined(slow);
    EXPECT_TRUE(joined.Joinable());
    joined.Join();
    EXPECT_FALSE(joined.Joinable());
    EXPECT_EQ(runs, 1);

    {
        std::atomic<bool> go{false};
        platform::Thread moved(slow);
        platform::Thread held(std::move(moved));
        EXPECT_FALSE(moved.Joinable());
        held = platform::Thread([&] {
            while (!go) std::this_thread::yield();
            ++runs;
        });  // waits for the first
        EXPECT_EQ(runs, 2);
        go = true;
    }  // and the end of its scope for the second
    EXPECT_EQ(runs, 3);

    std::vector<platform::Thread> many;
    for (int i = 0; i < 8; ++i) many.emplace_back([&] { ++runs; });
    many.clear();
    EXPECT_EQ(runs, 11);
}

#if defined(__linux__)
TEST(Thread, RunsWhereverItsParentMay) {
    cpu_set_t parent, child;
    ASSERT_EQ(sched_getaffinity(0, sizeof parent, &parent), 0);
    for (const auto start : {platform::Thread::Start::Anywhere, platform::Thread::Start::AwayFromParent}) {
        CPU_ZERO(&child);
        platform::Thread([&] { sched_getaffinity(0, sizeof child, &child); }, start).Join();
        EXPECT_TRUE(CPU_EQUAL(&parent, &child));
    }
}
#endif

}  // namespace
