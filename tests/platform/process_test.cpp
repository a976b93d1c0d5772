// Running a program: a time limit ends it and everything it started; while it
// runs, progress is told at the interval asked for.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/platform_skip.h"

using test_support::ReadBytes;
using test_support::TempDir;

namespace {

// Runs real shell commands through RunProcess and checks how each end is reported: by time limit,
// by exit status or by failure to start. The time-limit test has the shell write its child's id to
// a file, then uses that id to see that the child died too. Progress reports are gathered by a
// callback while RunProcess blocks.
TEST(RunProcess, TimeLimitEndsTheProgramsWholeGroupAndProgressIsTold) {
    VELLORAN_SKIP_ON_WINDOWS("a POSIX shell starts the program's own child");
    TempDir dir;
    // A program that starts one more, which would outlive it.
    const std::string command = "/bin/sh -c \"sleep 60 & echo $! > " + (dir / "child.pid") +
                                "; wait\"";
    platform::ProcessOptions options;
    options.timeout_seconds = 1.5;
    options.progress_interval_seconds = 0.25;
    std::vector<double> told;
    options.progress = [&told](double seconds) { told.push_back(seconds); };
    const auto begin = std::chrono::steady_clock::now();
    const platform::ProcessResult r = platform::RunProcess(command, options);
    // Ten seconds is far above the 1.5 second limit and far below the child's 60 second sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.exit_status, 128 + 15);  // SIGTERM
    EXPECT_EQ(r.interrupted_by, 0);
    ASSERT_GE(told.size(), 3u);
    // Report i may come late but not early: the third, i = 2, at 0.75 s or after. The 1e-9 absorbs
    // rounding.
    for (std::size_t i = 0; i < told.size(); ++i) EXPECT_GE(told[i], 0.25 * (i + 1) - 1e-9);
    const std::string child = ReadBytes(dir / "child.pid");
    ASSERT_FALSE(child.empty());
    bool gone = false;
    // Polls for up to 100 * 20 ms = 2 s, since a killed process can linger briefly before its id
    // is free.
    for (int i = 0; i < 100 && !gone; ++i) {
        gone = !platform::ProcessRuns(std::stol(child));
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone) << "the program's own child outlived the time limit";
}

TEST(RunProcess, WithoutLimitWaitsForTheEnd) {
    VELLORAN_SKIP_ON_WINDOWS("uses /bin/sh");
    platform::ProcessOptions options;
    options.timeout_seconds = 30;
    const platform::ProcessResult r = platform::RunProcess("/bin/sh -c \"exit 7\"", options);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 7);
    const platform::ProcessResult missing = platform::RunProcess("/nonexistent/tool x", options);
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(missing.error, "no such file");
}

}  // namespace
