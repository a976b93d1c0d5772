#include "platform/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/message_log.h"

namespace {

// Threads that come and go (a pack's levels, the walk's workers) each keep
// their own prefix and first error, and give them back when they end, even
// while they still hold them (texts too long to be kept in place).
TEST(Messages, EachThreadKeepsItsOwnPrefixAndFirstErrorUntilItEnds) {
    MessageLog log;
    platform::ShowError("the main thread's");
    constexpr int ROUNDS = 8, THREADS = 8;
    for (int round = 0; round < ROUNDS; ++round) {
        std::vector<std::thread> threads;
        std::vector<std::string> seen(THREADS);
        for (int t = 0; t < THREADS; ++t)
            threads.emplace_back([&seen, t] {
                const std::string own = "level number " + std::to_string(t) + " of the pack: ";
                platform::SetThreadMessagePrefix(own);
                platform::ShowError("first\nsecond line");
                platform::ShowError("later");
                const std::string first = platform::TakeFirstError();
                seen[t] = platform::ThreadMessagePrefix() + "|" + first + "|" + platform::TakeFirstError();
                platform::ShowError("an error this thread never takes, long enough to be allocated");
            });
        for (std::thread& t : threads) t.join();
        for (int t = 0; t < THREADS; ++t) {
            const std::string own = "level number " + std::to_string(t) + " of the pack: ";
            EXPECT_EQ(seen[t], own + "|first\nsecond line|");
        }
    }
    EXPECT_EQ(platform::ThreadMessagePrefix(), "");
    EXPECT_EQ(platform::TakeFirstError(), "the main thread's");
    EXPECT_EQ(log.errors.size(), 1u + 3u * ROUNDS * THREADS);
    // Each line of a message starts with its thread's prefix.
    EXPECT_NE(log.all.find("level number 3 of the pack: first\nlevel number 3 of the pack: second line\n"),
              std::string::npos);
}

}  // namespace
