// Installs the programs and the bundled foundry into a temporary game folder,
// runs the server as a new user would, and checks the level it makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/platform_skip.h"
#include "tests/support/stand_in.h"
#include "tests/support/temp_dir.h"

namespace {

struct MapFacts {
    int worldspawns = 0;
    int player_starts = 0;
    int brushes = 0;
    bool balanced = true;
    double low[3] = {1e9, 1e9, 1e9};
    double high[3] = {-1e9, -1e9, -1e9};
};

MapFacts Inspect(const std::string& map) {
    MapFacts f;
    std::istringstream in(map);
    std::string line;
    int depth = 0;
    const std::regex number(R"(-?[0-9]+(\.[0-9]+)?)");
    while (std::getline(in, line)) {
        const std::size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        const char c = line[first];
        if (c == '{') {
            if (++depth == 2) ++f.brushes;
        } else if (c == '}') {
            if (--depth < 0) f.balanced = false;
        } else if (c == '(' && depth == 2) {
            // The nine numbers of the three points.
            std::string points = line.substr(0, line.rfind(')') + 1);
            int i = 0;
            for (std::sregex_iterator it(points.begin(), points.end(), number), end; it != end; ++it, ++i) {
                const double v = std::stod(it->str());
                f.low[i % 3] = std::min(f.low[i % 3], v);
                f.high[i % 3] = std::max(f.high[i % 3], v);
            }
        }
        if (line.find("\"classname\" \"worldspawn\"") != std::string::npos) ++f.worldspawns;
        if (line.find("\"classname\" \"info_player_start\"") != std::string::npos) ++f.player_starts;
    }
    f.balanced = f.balanced && depth == 0;
    return f;
}

int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Runs a program as a user would, without a shell; its exit status, or -1.
int RunProgram(const std::string& command) {
    const platform::ProcessResult r = platform::RunProcess(command, "");
    return r.started ? r.exit_status : -1;
}

// Lays the programs and the bundled foundry out below prefix as cmake --install
// does. On Windows the test copies what the install rules name, since a
// Windows program cannot run the build machine's cmake.
bool Install(const std::string& prefix) {
    if (!test_support::OnWindows())
        return Shell("cmake --install " VELLORAN_BINARY_DIR " --prefix '" + prefix + "'") == 0;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(prefix + "/bin", ec);
    fs::create_directories(prefix + "/maps", ec);
    for (const char* program : {"server/server", "client/client", "tools/foundry/foundry"}) {
        const fs::path from = VELLORAN_BINARY_DIR "/" + platform::ProgramName(program);
        if (!fs::copy_file(from, prefix + "/bin/" + from.filename().string(), ec)) return false;
    }
    fs::copy(VELLORAN_SOURCE_DIR "/maps/S2", prefix + "/maps/S2", fs::copy_options::recursive, ec);
    return !ec;
}

TEST(Install, GeneratesASoundLevelFromTheBundledFoundry) {
    TempDir game;
    const std::string prefix = game.Path("quake2/tools/velloran");
    game.Write("quake2/baseq2/readme.txt", "the game\n");
    ASSERT_TRUE(Install(prefix));
    const std::string server = prefix + "/bin/" + platform::ProgramName("server");
    const std::string foundry = prefix + "/bin/" + platform::ProgramName("foundry");
    EXPECT_EQ(RunProgram(foundry + " check " + prefix + "/maps/S2"), 0);
    ASSERT_EQ(RunProgram(server + " -INIT"), 0);
    const std::string ini = prefix + "/bin/Velloran.INI";
    // -INIT made the game's map folder, three levels up; on Windows the default
    // target is C:\Quake2\baseq2\maps, so the test names the game's own.
    EXPECT_TRUE(platform::IsDirectory(game.Path("quake2/baseq2/maps")));
    if (test_support::OnWindows()) {
        ASSERT_TRUE(platform::WritePrivateProfileString("globals", "target_directory",
                                                        game.Path("quake2/baseq2/maps"), ini));
    }
    for (const char* key : {"quake_ii_qbsp", "quake_ii_vis", "quake_ii_light"})
        ASSERT_TRUE(platform::WritePrivateProfileString("globals", key, "", ini));
    platform::WritePrivateProfileString("template_settings", "x", "6", ini);
    platform::WritePrivateProfileString("template_settings", "y", "5", ini);

    for (const char* seed : {"1", "2", "3"}) {
        SCOPED_TRACE(seed);
        ASSERT_EQ(RunProgram(server + " --seed " + seed), 0);
        const MapFacts f = Inspect(game.Read("quake2/baseq2/maps/sample.map"));
        EXPECT_TRUE(f.balanced);
        EXPECT_EQ(f.worldspawns, 1);
        EXPECT_GE(f.player_starts, 1);
        EXPECT_GT(f.brushes, 0);
        const double extent[3] = {6 * 256, 5 * 256, 2 * 256};
        for (int axis = 0; axis < 3; ++axis) {
            // Plane points may lie one unit beyond a face (the winding form).
            EXPECT_GE(f.low[axis], 0) << axis;
            EXPECT_LE(f.high[axis], extent[axis] + 1) << axis;
        }
        EXPECT_NE(game.Read("quake2/tools/velloran/maps/templates/sample.log").find(".map"),
                  std::string::npos);
        EXPECT_EQ(RunProgram(foundry + " check-map " + game.Path("quake2/baseq2/maps/sample.map")), 0);
    }
}

// A game installed where Steam or GOG put it, in a folder with a blank: the
// default client path names the client whole, a quoted tool path carries its
// arguments, and the write-back keeps both as they were.
TEST(Install, RunsInAGameFolderWithABlank) {
    TempDir game;
    const std::string root = game.Path("common/Quake 2");
    const std::string prefix = root + "/tools/velloran";
    game.Write("common/Quake 2/baseq2/readme.txt", "the game\n");
    ASSERT_TRUE(Install(prefix));
    const std::string server = prefix + "/bin/" + platform::ProgramName("server");
    ASSERT_EQ(RunProgram(platform::JoinCommandLine({server, "-INIT"})), 0);
    const std::string ini = prefix + "/bin/Velloran.INI";
    const std::string maps = root + "/baseq2/maps";
    if (test_support::OnWindows()) {
        ASSERT_TRUE(platform::WritePrivateProfileString("globals", "target_directory", maps, ini));
    }
    StandInRun compiles;
    compiles.append_to = maps + "/sample.bsp";
    const std::string tool = WriteStandIn(root + "/tools/q2tool",
                                          {"q2tool", game.Path("tools.log"), 0, "", ""}, compiles);
    const std::string qbsp = "\"" + tool + "\" -bsp";
    const std::string vis = "\"" + tool + "\" -vis";
    ASSERT_TRUE(platform::WritePrivateProfileString("globals", "quake_ii_qbsp", qbsp, ini));
    ASSERT_TRUE(platform::WritePrivateProfileString("globals", "quake_ii_vis", vis, ini));
    ASSERT_TRUE(platform::WritePrivateProfileString("globals", "quake_ii_light", tool, ini));
    const std::string client = platform::GetPrivateProfileString("globals", "client_path", "", ini);
    ASSERT_NE(client.find("Quake 2"), std::string::npos) << client;

    ASSERT_EQ(RunProgram(platform::JoinCommandLine({server, "--seed", "3"})), 0);
    const MapFacts f = Inspect(game.Read("common/Quake 2/baseq2/maps/sample.map"));
    EXPECT_EQ(f.worldspawns, 1);
    EXPECT_GT(f.brushes, 0);
    std::istringstream log(game.Read("tools.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line.substr(0, line.find(" @ ")));
    EXPECT_EQ(lines, (std::vector<std::string>{"q2tool -bsp sample.map", "q2tool -vis sample.bsp",
                                               "q2tool sample"}));
    const std::string text = game.Read("common/Quake 2/tools/velloran/bin/Velloran.INI");
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"client_path", client},
                                     {"quake_ii_qbsp", qbsp},
                                     {"quake_ii_vis", vis}})
        EXPECT_EQ(platform::ProfileLookup(text, "globals", key, true), value) << key;
}

// server --name e1 --size 6 6 2 --fill 0.5 --seed 3 writes e1.map and its
// companions, and nothing named sample (beside them the records of the
// pieces, which belong to no level).
TEST(Install, NamesTheLevelForOneRun) {
    TempDir game;
    const std::string prefix = game.Path("quake2/tools/velloran");
    game.Write("quake2/baseq2/readme.txt", "the game\n");
    ASSERT_TRUE(Install(prefix));
    const std::string client = prefix + "/bin/" + platform::ProgramName("client");
    if (test_support::OnWindows() || Shell("'" + client + "' --help | grep -q -- --name") != 0)
        GTEST_SKIP() << "this client has no --name option yet";
    const std::string server = prefix + "/bin/" + platform::ProgramName("server");
    ASSERT_EQ(RunProgram(server + " -INIT"), 0);
    const std::string ini = prefix + "/bin/Velloran.INI";
    for (const char* key : {"quake_ii_qbsp", "quake_ii_vis", "quake_ii_light"})
        ASSERT_TRUE(platform::WritePrivateProfileString("globals", key, "", ini));
    ASSERT_EQ(RunProgram(server + " --name e1 --size 6 6 2 --fill 0.5 --seed 3"), 0);
    EXPECT_EQ(game.Entries("quake2/tools/velloran/maps/templates"),
              (std::vector<std::string>{"e1.log", "e1.mtf", "e1.play", "e1.svg", "velloran-pieces.cache"}));
    const std::vector<std::string> maps = game.Entries("quake2/baseq2/maps");
    ASSERT_FALSE(maps.empty());
    for (const std::string& name : maps) EXPECT_EQ(name.rfind("e1.", 0), 0u) << name;
    const MapFacts f = Inspect(game.Read("quake2/baseq2/maps/e1.map"));
    EXPECT_EQ(f.worldspawns, 1);
}

// A map pack built with --jobs: every line of a level's build, the tools'
// own included, starts with the level's name and is whole, however the tool
// writes it; the run ends with one line of what was built and what failed.
TEST(Install, MapPackWithJobsNamesTheLevelOnEveryLine) {
    VELLORAN_SKIP_ON_WINDOWS("the stand-in compiler is a shell script");
    TempDir game;
    const std::string prefix = game.Path("quake2/tools/velloran");
    game.Write("quake2/baseq2/readme.txt", "the game\n");
    ASSERT_TRUE(Install(prefix));
    const std::string server = prefix + "/bin/" + platform::ProgramName("server");
    ASSERT_EQ(RunProgram(server + " -INIT"), 0);
    // Progress in pieces, as compilers print it; the second level fails.
    const std::string tool = game.Write("tools/q2bsp",
                                        "#!/bin/sh\n"
                                        "printf 'bsp of %s ' \"$2\"\n"
                                        "for i in 1 2 3 4 5; do printf .; sleep 0.02; done\n"
                                        "echo ' done'\n"
                                        "case \"$2\" in pk02*) echo \"$2 is broken\" >&2; exit 1;; esac\n"
                                        "echo bsp > \"${2%.map}.bsp\"\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    const std::string ini = prefix + "/bin/Velloran.INI";
    ASSERT_TRUE(platform::WritePrivateProfileString("globals", "quake_ii_qbsp", tool + " -bsp", ini));
    for (const char* key : {"quake_ii_vis", "quake_ii_light"})
        ASSERT_TRUE(platform::WritePrivateProfileString("globals", key, "", ini));
    const std::string out = game.Path("out.txt");
    EXPECT_NE(std::system(("'" + server + "' --name pk --count 2 --jobs 2 --seed 4 >'" + out + "' 2>&1").c_str()), 0);
    std::istringstream text(game.Read("out.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    const std::regex level_line(R"(^pk0[12]: .*)");
    const std::regex tool_line(R"(^(pk0[12]): bsp of (pk0[12])\.map \.\.\.\.\. done$)");
    int tool_lines = 0;
    bool building = false;
    for (const std::string& line : lines) {
        if (line.find("running the client") != std::string::npos) building = true;
        if (line.rfind("wrote ", 0) == 0 && line.find(".csv") != std::string::npos) building = false;
        if (building) {
            EXPECT_TRUE(std::regex_match(line, level_line)) << line;
        }
        std::smatch m;
        if (line.find("bsp of") != std::string::npos) {
            ++tool_lines;
            EXPECT_TRUE(std::regex_match(line, m, tool_line) && m[1] == m[2]) << line;
        }
    }
    EXPECT_EQ(tool_lines, 2) << game.Read("out.txt");
    const auto has = [&](const std::string& wanted) {
        return std::find(lines.begin(), lines.end(), wanted) != lines.end();
    };
    EXPECT_TRUE(has("pk02: pk02.map is broken")) << game.Read("out.txt");
    EXPECT_EQ(lines.back().rfind("failed: map pack pk: 1 of 2 levels built; pk02: ", 0), 0u) << lines.back();
}

}  // namespace

// A warning about the settings is told once in a server run: the client the
// server starts reads the same file but does not repeat what the server said.
// Run alone, the client tells it.
TEST(Install, SettingsWarningsAreToldOnceInARun) {
    VELLORAN_SKIP_ON_WINDOWS("the output is captured by the shell");
    TempDir game;
    const std::string prefix = game.Path("quake2/tools/velloran");
    game.Write("quake2/baseq2/readme.txt", "the game\n");
    ASSERT_TRUE(Install(prefix));
    const std::string server = prefix + "/bin/" + platform::ProgramName("server");
    const std::string client = prefix + "/bin/" + platform::ProgramName("client");
    ASSERT_EQ(RunProgram(server + " -INIT"), 0);
    const std::string ini = prefix + "/bin/Velloran.INI";
    for (const char* key : {"quake_ii_qbsp", "quake_ii_vis", "quake_ii_light"})
        ASSERT_TRUE(platform::WritePrivateProfileString("globals", key, "", ini));
    ASSERT_TRUE(platform::WritePrivateProfileString("template_settings", "monsterz", "2", ini));
    game.Write("quake2/tools/velloran/bin/Velloran.INI",
               game.Read("quake2/tools/velloran/bin/Velloran.INI") + "[gameplay]\nmonsters=1\n[gameplay]\nmonsters=2\n");
    // What program prints with args, and how often it says each of texts.
    const auto told = [&](const std::string& program, const std::string& args,
                          const std::vector<std::string>& texts) {
        const std::string out = game.Path("out.txt");
        EXPECT_EQ(std::system(("'" + program + "' " + args + " >'" + out + "' 2>&1 </dev/null").c_str()), 0);
        const std::string said = game.Read("out.txt");
        std::vector<int> counts;
        for (const std::string& text : texts) {
            int n = 0;
            for (std::size_t at = said.find(text); at != std::string::npos; at = said.find(text, at + 1)) ++n;
            counts.push_back(n);
        }
        return counts;
    };
    // The line of the last [gameplay], a repeat.
    std::istringstream lines(game.Read("quake2/tools/velloran/bin/Velloran.INI"));
    int number = 0, repeat = 0;
    for (std::string line; std::getline(lines, line);)
        if (++number, line == "[gameplay]") repeat = number;
    const std::vector<std::string> warnings = {
        "setting monsterz in [template_settings] of " + ini,
        ini + ":" + std::to_string(repeat) + ": the section [gameplay] is repeated"};
    EXPECT_EQ(told(server, "--seed 2", warnings), (std::vector<int>{1, 1}));
    EXPECT_EQ(told(client, "", warnings), (std::vector<int>{1, 1}));
}
