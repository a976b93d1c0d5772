// Running a program: a time limit ends it and everything it started; while it
// runs, progress is told at the interval asked for.
#include "platform/process.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/platform_skip.h"
#include "tests/support/stand_in.h"

using test_support::ReadBytes;
using test_support::TempDir;

namespace {

// A program value that could not start gets a hint when its quoting is the
// likely cause, and none when it looks right.
TEST(ProgramValueHint, NamesAnOpenQuoteOrAnUnquotedBlank) {
    TempDir dir;
    const std::string tool = dir.Write("Quake 2/q2tool", "");
    const struct {
        std::string value;
        std::string hint;  // a part of it; empty: no hint
    } cases[] = {
        {tool + " -bsp", "the program's path has a blank, so it was split there: quote the program, as in \"" +
                             tool + "\" -bsp"},
        {tool + " -bsp -chop 64", "as in \"" + tool + "\" -bsp -chop 64"},
        {"\"" + tool + " -bsp", "its double quote \" is not closed"},
        {"\"" + tool + "\" -bsp", ""},
        {tool, ""},
        {dir.Path("Quake 3/q2tool") + " -bsp", ""},
        {"q2tool -bsp", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string hint = platform::ProgramValueHint(c.value, "");
        if (c.hint.empty())
            EXPECT_EQ(hint, "");
        else
            EXPECT_NE(hint.find(c.hint), std::string::npos) << hint;
    }
}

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

// The same on every platform: a program past its time limit is ended.
TEST(RunProcess, ProgramPastTheTimeLimitIsEnded) {
    TempDir dir;
    StandInRun run;
    run.sleep_seconds = 60;
    run.pid_file = dir / "tool.pid";
    const std::string tool =
        WriteStandIn(dir / "tools/slow", {"slow", dir / "log.txt", 0, "", ""}, run);
    ASSERT_FALSE(tool.empty());
    platform::ProcessOptions options;
    options.timeout_seconds = 1.5;
    const auto begin = std::chrono::steady_clock::now();
    const platform::ProcessResult r = platform::RunProcess("\"" + tool + "\" x", options);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_TRUE(r.timed_out);
    EXPECT_NE(r.exit_status, 0);
    const std::string pid = ReadBytes(dir / "tool.pid");
    ASSERT_FALSE(pid.empty()) << "the program did not start in time";
    EXPECT_FALSE(platform::ProcessRuns(std::stol(pid)));
    EXPECT_TRUE(platform::ProcessRuns(platform::ProcessId()));
}

// Whether the process whose id is in pid_file ends within two seconds.
bool Ends(const std::string& pid_file) {
    const std::string pid = ReadBytes(pid_file);
    if (pid.empty()) return false;
    for (int i = 0; i < 100; ++i) {
        if (!platform::ProcessRuns(std::stol(pid))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// What a program leaves running ends with it: a background child rewrote
// the level after the server reported success, and one in a session of its
// own (setsid) survived the time limit.
TEST(RunProcess, WhatTheProgramLeftRunningEndsWithIt) {
    VELLORAN_SKIP_ON_WINDOWS("a POSIX shell starts the children; the job object ends them there");
    const struct {
        const char* name;
        const char* script;  // PID is the file the left child writes its id to
        double timeout;
    } cases[] = {
        {"a background child after a normal end", "sleep 60 & echo $! > PID\nexit 0\n", 0},
        {"a child in a session of its own after a normal end",
         "setsid sh -c 'echo $$ > PID; exec sleep 60' &\nwhile [ ! -s PID ]; do sleep 0.05; done\n", 0},
        {"a child in a session of its own past the time limit",
         "setsid sh -c 'echo $$ > PID; exec sleep 60' &\nsleep 60\n", 1.5},
        {"a grandchild in a session of its own",
         "sh -c \"setsid sh -c 'echo \\$\\$ > PID; exec sleep 60' & sleep 60\" &\n"
         "while [ ! -s PID ]; do sleep 0.05; done\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string script = c.script;
        for (std::size_t at; (at = script.find("PID")) != std::string::npos;) script.replace(at, 3, dir / "left.pid");
        dir.Write("tool.sh", script);
        platform::ProcessOptions options;
        options.timeout_seconds = c.timeout;
        const platform::ProcessResult r = platform::RunProcess("/bin/sh " + (dir / "tool.sh"), options);
        ASSERT_TRUE(r.started) << r.error;
        EXPECT_EQ(r.timed_out, c.timeout > 0);
        if (c.timeout == 0) {
            EXPECT_EQ(r.exit_status, 0);
        }
        EXPECT_TRUE(Ends(dir / "left.pid")) << "what the program left outlived it";
    }
}

// A program that reads its input hung the run: it gets an empty input.
#ifndef _WIN32
TEST(RunProcess, TheProgramReadsAnEmptyInput) {
    // This program's own input a pipe nobody writes to, as a terminal would be.
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const int saved = ::dup(0);
    ::dup2(pipe_ends[0], 0);
    platform::ProcessOptions options;
    options.timeout_seconds = 10;
    const platform::ProcessResult r =
        platform::RunProcess("/bin/sh -c \"read line; exit $?\"", options);
    ::dup2(saved, 0);
    for (int fd : {saved, pipe_ends[0], pipe_ends[1]}) ::close(fd);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_FALSE(r.timed_out) << "the program waited for input";
    EXPECT_EQ(r.exit_status, 1);  // read met the end of its input
}
#endif

// A program in a folder whose name holds a double quote failed as "no such
// file": its words go to the program as they are.
TEST(RunProcess, WordsWithADoubleQuoteStayWhole) {
    VELLORAN_SKIP_ON_WINDOWS("Windows names cannot hold a double quote");
    TempDir dir;
    const std::string program = dir.Write("my \"best\" tools/tool.sh", "echo \"$1\" > \"$2\"\n");
    platform::ProcessOptions options;
    const platform::ProcessResult r =
        platform::RunProcess({"/bin/sh", program, "say \"hi\"", dir / "out \"1\".txt"}, options);
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(ReadBytes(dir / "out \"1\".txt"), "say \"hi\"\n");
}

// A file replaced whole is freed by the system only when nothing holds it any
// more; this process keeps it a while, and a program it starts lets go of it.
// Neither this process nor the keeper of the program may hold it after that.
TEST(RunProcess, FilesReplacedBeforeAreLetGoOfOnceTheProgramRuns) {
    VELLORAN_SKIP_ON_WINDOWS("reads /proc; uses /bin/sh");
    TempDir dir;
    const std::string path = dir / "sample.mtf";
    ASSERT_TRUE(platform::WriteFileAtomically(path, "first"));
    ASSERT_TRUE(platform::WriteFileAtomically(path, "second"));
    const std::string replaced = path + " (deleted)";
    // Whether a listing of a process's descriptors names the replaced file.
    const auto held_in = [&replaced](const std::string& fd_folder) {
        std::error_code e;
        for (const auto& entry : std::filesystem::directory_iterator(fd_folder, e)) {
            std::error_code gone;
            if (std::filesystem::read_symlink(entry.path(), gone).string() == replaced) return true;
        }
        return false;
    };
    EXPECT_TRUE(held_in("/proc/self/fd"));
    // The shell's parent is the keeper between this process and the program.
    const std::string listing = dir / "keeper-fds.txt";
    const platform::ProcessResult r = platform::RunProcess(
        {"/bin/sh", "-c", "sleep 0.2; ls -l /proc/$PPID/fd > '" + listing + "'"}, platform::ProcessOptions{});
    ASSERT_TRUE(r.started) << r.error;
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_FALSE(ReadBytes(listing).empty());
    EXPECT_EQ(ReadBytes(listing).find(replaced), std::string::npos) << ReadBytes(listing);
    EXPECT_FALSE(held_in("/proc/self/fd"));
    EXPECT_EQ(ReadBytes(path), "second");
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
