// The server (and its process group) killed at random moments over many runs
// of a small level: every file it and the client write is, at every moment,
// either the old one whole or the new one whole, and a run that completes
// leaves no temporary file behind, whatever the killed runs before it left.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "tests/robustness/installation.h"
#include "tests/support/platform_skip.h"
#include "tests/support/stand_in.h"

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::optional<std::string>>;

struct Watched {
    std::string name;
    std::string path;
};

Files Read(const std::vector<Watched>& watched) {
    Files files;
    for (const Watched& w : watched) {
        std::error_code ec;
        if (fs::is_regular_file(w.path, ec))
            files[w.name] = TempDir::ReadFile(w.path);
        else
            files[w.name] = std::nullopt;
    }
    return files;
}

// Temporary files in the directories the programs write to.
std::vector<std::string> Temporaries(const std::vector<std::string>& directories) {
    std::vector<std::string> found;
    for (const std::string& d : directories) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(d, ec)) {
            const std::string name = e.path().filename().string();
            if (name.find(".velloran-tmp-") != std::string::npos ||
                name.find(".tmp.") != std::string::npos)
                found.push_back(e.path().string());
        }
    }
    return found;
}

std::string Describe(const std::optional<std::string>& bytes) {
    return bytes ? std::to_string(bytes->size()) + " bytes" : "absent";
}

TEST(CrashSafety, KilledRunsLeaveEveryFileOldOrNewAndNoTemporaryOutlivesTheNextRun) {
    VELLORAN_SKIP_ON_WINDOWS("a POSIX shell starts and kills the server's process group");
    Installation w;
    std::string why;
    ASSERT_TRUE(w.Install(&why)) << why;
    // Stand-in compile tools, so that every stage of a run can be hit.
    const char* tools[][2] = {
        {"quake_ii_qbsp", "qbsp3"}, {"quake_ii_vis", "qvis3"}, {"quake_ii_light", "qrad3"}};
    for (const auto& [key, name] : tools) {
        StandInRun run;
        run.append_to = w.Target("sample.bsp");
        const std::string tool =
            WriteStandIn(w.game.Path(std::string("tools/") + name), {name, "", 0, "", ""}, run);
        platform::WritePrivateProfileString("globals", key, tool, w.Ini());
    }
    const std::vector<Watched> watched = {
        {"sample.mtf", w.Templates("sample.mtf")}, {"sample.log", w.Templates("sample.log")},
        {"sample.svg", w.Templates("sample.svg")}, {"sample.map", w.Target("sample.map")},
        {"Velloran.INI", w.Ini()}};
    const std::vector<std::string> directories = {w.Templates(), w.Target(), w.Bin("")};

    // The files a whole run writes for each seed, and how long a run takes.
    const int seeds[] = {1, 2, 3};
    std::map<int, Files> whole;
    double longest = 0;
    for (int seed : seeds) {
        const auto begin = std::chrono::steady_clock::now();
        const Installation::Result r = w.Server("--seed " + std::to_string(seed));
        longest = std::max(
            longest,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        ASSERT_EQ(r.status, 0) << r.output;
        whole[seed] = Read(watched);
    }
    ASSERT_NE(whole[1]["sample.mtf"], whole[2]["sample.mtf"]);

    std::mt19937 random(20261222);
    std::uniform_real_distribution<double> moment(0.0, longest * 1.2);
    Files now = Read(watched);
    int completed = 0, killed = 0;
    for (int run = 0; run < 50; ++run) {
        const int seed = seeds[run % 3];
        const double after = moment(random);
        char delay[32];
        std::snprintf(delay, sizeof delay, "%.3f", after);
        SCOPED_TRACE("run " + std::to_string(run) + ", seed " + std::to_string(seed) +
                     ", killed after " + delay + " s");
        // setsid makes the server the leader of a process group of its own.
        // The client it started is ended by its keeper a moment after the
        // server dies, and may still replace the map in that moment; the
        // keeper holds the run's folder locks until then, so the files are
        // read once the locks are free, as the next run would find them.
        const Installation::Result r = Installation::Shell(
            "setsid " + w.Bin("server") + " --seed " + std::to_string(seed) +
            " >/dev/null 2>&1 & p=$!; sleep " + delay + "; kill -KILL -$p 2>/dev/null; wait $p; "
            "s=$?; flock -w 20 '" + w.Templates() + "' true && flock -w 20 '" + w.Target() +
            "' true; echo \"status $s\"");
        const bool finished = r.output == "status 0\n";
        finished ? ++completed : ++killed;
        const Files later = Read(watched);
        for (const Watched& f : watched) {
            const std::optional<std::string>& bytes = later.at(f.name);
            const bool old_one = bytes == now.at(f.name);
            const bool new_one = bytes == whole[seed].at(f.name);
            EXPECT_TRUE(old_one || new_one)
                << f.name << " is neither the old one (" << Describe(now.at(f.name))
                << ") nor the new one (" << Describe(whole[seed].at(f.name)) << "): "
                << Describe(bytes);
        }
        if (finished) {
            EXPECT_EQ(Temporaries(directories), std::vector<std::string>{})
                << "a completed run left temporary files";
        }
        now = later;
    }
    // Both kinds happened: runs cut short, and runs that got to their end.
    EXPECT_GT(killed, 10);
    const Installation::Result last = w.Server("--seed 1");
    ASSERT_EQ(last.status, 0) << last.output;
    EXPECT_EQ(Read(watched), whole[1]);
    EXPECT_EQ(Temporaries(directories), std::vector<std::string>{});
    std::printf("%d runs killed, %d completed before the kill\n", killed, completed);
}

}  // namespace
