// Running out of memory while old temporary files are cleared away throws
// std::bad_alloc, for the caller to report; it never ends the program. This
// program replaces the global allocation functions so that the n-th
// allocation of a call fails.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "platform/files.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/platform_skip.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::allocations_left;


TEST(TemporaryFilesOutOfMemory, ClearingLeftoversThrowsBadAlloc) {
    VELLORAN_SKIP_ON_WINDOWS(
        "the standard library's non-throwing file queries there convert names, and so "
        "allocate, where a failure cannot be reported");
    TempDir dir;
    const auto hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    // Names too long to be kept without an allocation, of a process that is gone.
    const std::string leftover = ".a-settings-file-with-a-long-name.ini.velloran-tmp-999999998-";
    auto write_leftovers = [&] {
        for (int i = 0; i < 4; ++i) {
            const std::string path = dir / (leftover + std::to_string(i));
            test_support::WriteBytes(path, "x");
            std::filesystem::last_write_time(path, hour_ago);
        }
        test_support::WriteBytes(dir / "a-file-that-belongs-to-the-user.txt", "kept");
    };

    // The n-th allocation fails, for n from the first on, until a call needs
    // fewer allocations than n.
    bool finished = false;
    for (long n = 1; n < 100000 && !finished; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        write_leftovers();
        int removed = -1;
        bool threw = false;
        allocations_left = n;
        try {
            removed = platform::RemoveStaleTemporaries(dir.path());
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        finished = allocations_left != 0;
        allocations_left = 0;
        EXPECT_EQ(threw, !finished);
        if (finished) {
            EXPECT_EQ(removed, 4);
        }
    }
    EXPECT_TRUE(finished);
    EXPECT_TRUE(std::filesystem::exists(dir / "a-file-that-belongs-to-the-user.txt"));
}

}  // namespace
