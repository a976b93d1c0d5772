// Faults an attack on the installed programs found, each pinned by a test
// named after it: hostile pieces, settings and files given to the programs as
// a user runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/profile.h"
#include "tests/robustness/installation.h"
#include "tests/support/platform_skip.h"

namespace {

namespace fs = std::filesystem;

// Every prefab map of the installation's foundry, with its first brush (the
// one on line 6) replaced by the given text.
void BreakFirstBrush(const Installation& w, const std::string& brush) {
    for (const auto& e : fs::directory_iterator(w.Foundry())) {
        if (e.path().extension() != ".map") continue;
        std::string text = TempDir::ReadFile(e.path().string());
        const std::size_t open = text.find("\n{\n(");
        const std::size_t close = text.find("\n}\n", open);
        ASSERT_NE(close, std::string::npos) << e.path();
        text.replace(open + 1, close + 3 - (open + 1), brush);
        std::ofstream(e.path(), std::ios::binary) << text;
    }
}

// A piece's brush that no compiler can build ended both programs with a
// stack overflow (the place finder's fallback called itself). They must name
// the piece and the brush, end with status 1 and write no map.
TEST(HostileInput, BrokenBrushInAPieceIsNamedAndWritesNoMap) {
    const struct {
        const char* name;
        const char* brush;
        const char* cause;
    } cases[] = {
        {"three planes",
         "{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) e1u1/floor1_3 0 0 0 1 1\n"
         "( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 ) e1u1/floor1_3 0 0 0 1 1\n"
         "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) e1u1/floor1_3 0 0 0 1 1\n}\n",
         "a brush needs at least four planes"},
        {"no planes", "{\n}\n", "a brush needs at least four planes"},
        {"three points on one line",
         "{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) e1u1/floor1_3 0 0 0 1 1\n"
         "( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 ) e1u1/floor1_3 0 0 0 1 1\n"
         "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) e1u1/floor1_3 0 0 0 1 1\n"
         "( 256 256 16 ) ( 256 257 16 ) ( 257 256 16 ) e1u1/floor1_3 0 0 0 1 1\n"
         "( 256 256 16 ) ( 257 256 16 ) ( 256 256 17 ) e1u1/floor1_3 0 0 0 1 1\n"
         "( 256 256 16 ) ( 256 256 17 ) ( 256 256 18 ) e1u1/floor1_3 0 0 0 1 1\n}\n",
         "has its three points on one line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Installation w;
        std::string why;
        ASSERT_TRUE(w.Install(&why)) << why;
        BreakFirstBrush(w, c.brush);
        const Installation::Result server = w.Server("--seed 7");
        EXPECT_EQ(server.status, 1) << server.output;
        EXPECT_TRUE(std::regex_search(server.output,
                                      std::regex("\\.map: the brush on line 6: [^\n]*" +
                                                 std::string(c.cause))))
            << server.output;
        EXPECT_FALSE(fs::exists(w.Target("sample.map"))) << server.output;
    }
}

// Installed under a path longer than 4096 characters, the server read its
// own path cut short and wrote Velloran.INI at the root of the file system.
TEST(HostileInput, InstallPathTooLongToReadIsRefusedWithTheReason) {
    VELLORAN_SKIP_ON_WINDOWS("the path comes from /proc/self/exe");
    TempDir dir;
    const bool root_ini = fs::exists("/Velloran.INI");
    // 18 folders of 250 characters, made and entered one at a time (by bash,
    // whose cd goes one folder at a time).
    const Installation::Result run = Installation::Shell(
        "bash -c 'cd " + dir.Dir() + " && d=$(printf \"d%.0s\" $(seq 250)) && for i in $(seq 18); do "
        "mkdir $d && cd $d || exit 9; done && cp " VELLORAN_BINARY_DIR "/server/server . && "
        "./server --seed 3'");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("cannot read the path of this program (File name too long)"), std::string::npos)
        << run.output;
    if (!root_ini) {
        EXPECT_FALSE(fs::exists("/Velloran.INI"));
    }
    Installation::Shell("rm -rf " + dir.Path("d*"));  // (too deep for the temporary folder's own removal)
}

// After kill -9 of the server, what a compile tool had started lived on.
TEST(HostileInput, ToolsChildrenEndWhenTheServerIsKilled) {
    VELLORAN_SKIP_ON_WINDOWS("a POSIX shell is the tool; the job object ends its children there");
    Installation w;
    std::string why;
    ASSERT_TRUE(w.Install(&why)) << why;
    const std::string child = w.game.Path("child.pid");
    const std::string script = w.game.Write(
        "tools/qbsp.sh", "sleep 120 &\necho $! > " + child + "\nsetsid sleep 120 &\nsleep 120\n");
    platform::WritePrivateProfileString("globals", "quake_ii_qbsp", "/bin/sh " + script, w.Ini());
    const Installation::Result r = Installation::Shell(
        w.Bin("server") + " --seed 1 & p=$!; i=0; while [ ! -s " + child +
        " ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done; kill -KILL $p; wait $p; echo \"status $?\"");
    EXPECT_NE(r.output.find("status 137\n"), std::string::npos) << r.output;
    const std::string pid = TempDir::ReadFile(child);
    ASSERT_FALSE(pid.empty()) << r.output;
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
        ended = !platform::ProcessRuns(std::stol(pid));
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(ended) << "the tool's child outlived the server";
}

// With target_directory the foundry, --name end_n wrote the level over the
// piece end_n.map; with client_path the server, the run waited for its own
// lock for ever. Both are refused before anything is written.
TEST(HostileInput, SettingsThatWouldOverwriteAPieceOrWaitForEverAreRefused) {
    const struct {
        const char* key;
        const char* message;
    } cases[] = {
        {"target_directory", "names the folder of the prefab foundry"},
        {"client_path", "setting client_path in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Installation w;
        std::string why;
        ASSERT_TRUE(w.Install(&why)) << why;
        const std::string value =
            std::string(c.key) == "client_path" ? w.Bin(platform::ProgramName("server")) : w.Foundry();
        platform::WritePrivateProfileString("globals", c.key, value, w.Ini());
        const auto before = w.Snapshot();
        const Installation::Result r = w.Server("--seed 2 --name end_n");
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_EQ(w.Snapshot(), before);
    }
}

// Two installs sharing a map folder: one compiled the other's map. The runs
// take turns on the map folder, so their compile steps never overlap.
TEST(HostileInput, InstallsSharingAMapFolderTakeTurnsOnIt) {
    VELLORAN_SKIP_ON_WINDOWS("a POSIX shell is the tool");
    TempDir shared;
    const std::string log = shared.Path("steps.log");
    Installation a, b;
    std::string why;
    for (Installation* w : {&a, &b}) {
        ASSERT_TRUE(w->Install(&why)) << why;
        platform::WritePrivateProfileString("globals", "target_directory", shared.Dir(), w->Ini());
        const std::string tool = w->game.Write(
            "qbsp.sh", "echo begin >> " + log + "\nsleep 1\necho end >> " + log + "\n");
        platform::WritePrivateProfileString("globals", "quake_ii_qbsp", "/bin/sh " + tool, w->Ini());
    }
    const Installation::Result r = Installation::Shell(
        a.Bin("server") + " --seed 4 --no-leak-check > /dev/null & " + b.Bin("server") +
        " --seed 5 --no-leak-check > /dev/null & wait");
    EXPECT_EQ(TempDir::ReadFile(log), "begin\nend\nbegin\nend\n") << r.output;
}

// A Velloran.INI or a map that is a symbolic link (to a settings file kept
// elsewhere, a map folder shared by link) was replaced by a regular file:
// the link stays, and the file it leads to is replaced.
TEST(HostileInput, LinkedSettingsAndMapAreWrittenThroughTheLink) {
    VELLORAN_SKIP_ON_WINDOWS("symbolic links need rights there");
    Installation w;
    std::string why;
    ASSERT_TRUE(w.Install(&why)) << why;
    TempDir elsewhere;
    fs::rename(w.Ini(), elsewhere.Path("kept.INI"));
    fs::create_symlink(elsewhere.Path("kept.INI"), w.Ini());
    elsewhere.Write("level.map", "an old map\n");
    fs::create_symlink(elsewhere.Path("level.map"), w.Target("sample.map"));
    const Installation::Result r = w.Server("--seed 6");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::is_symlink(w.Ini()));
    EXPECT_TRUE(fs::is_symlink(w.Target("sample.map")));
    EXPECT_NE(TempDir::ReadFile(elsewhere.Path("level.map")).find("worldspawn"), std::string::npos);
    EXPECT_NE(TempDir::ReadFile(elsewhere.Path("kept.INI")).find("[globals]"), std::string::npos);
}

}  // namespace
