// A compile tool that never ends must not hold everything: the server ends it
// (and what it started) when the server is told to end, and it never outlives
// a server that is killed outright.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/profile.h"
#include "tests/robustness/installation.h"
#include "tests/robustness/output_checks.h"
#include "tests/support/platform_skip.h"
#include "tests/support/stand_in.h"

namespace {

// Whether the process in pid_file ends within a few seconds.
bool Ends(const std::string& pid_file) {
    const std::string text = TempDir::ReadFile(pid_file);
    if (text.empty()) return false;
    const long pid = std::stol(text);
    for (int i = 0; i < 100 && platform::ProcessRuns(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return !platform::ProcessRuns(pid);
}

TEST(HungTool, EndedWithTheServer) {
    VELLORAN_SKIP_ON_WINDOWS("signals are POSIX; the job object ends the tool there");
    const struct {
        const char* signal;
        int status;  // the server's exit status; 0: killed by the signal
        const char* message;
    } cases[] = {
        {"TERM", 128 + 15, "the server received SIGTERM during the BSP step: qbsp3 was ended; "
                           "the visibility and lighting steps were not run"},
        {"INT", 128 + 2, "the server received SIGINT during the BSP step: qbsp3 was ended"},
        {"HUP", 128 + 1, "the server received SIGHUP during the BSP step: qbsp3 was ended"},
        {"KILL", 128 + 9, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        Installation w;
        std::string why;
        ASSERT_TRUE(w.Install(&why)) << why;
        const std::string pid_file = w.game.Path("qbsp3.pid");
        StandInRun run;
        run.sleep_seconds = 120;
        run.pid_file = pid_file;
        const std::string tool = WriteStandIn(w.game.Path("tools/qbsp3"),
                                              {"qbsp3", w.game.Path("tools.log"), 0, "", ""}, run);
        platform::WritePrivateProfileString("globals", "quake_ii_qbsp", tool, w.Ini());
        // The server as a job of a shell without job control, which would
        // have it ignore SIGINT: env gives the signal back its default.
        const Installation::Result r = Installation::Shell(
            "env --default-signal=INT " + w.Bin("server") + " --seed 1 & p=$!; i=0; while [ ! -s " +
            pid_file + " ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done; kill -" + c.signal +
            " $p; wait $p; echo \"status $?\"");
        EXPECT_NE(r.output.find("status " + std::to_string(c.status) + "\n"), std::string::npos)
            << r.output;
        if (c.message) {
            EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        }
        EXPECT_TRUE(Ends(pid_file)) << "the tool outlived the server";
        // The map was made before the tool ran, and is whole.
        EXPECT_TRUE(MapIsWhole(TempDir::ReadFile(w.Target("sample.map"))));
    }
}

}  // namespace
