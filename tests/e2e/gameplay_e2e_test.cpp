// Levels from the bundled foundry as the installed programs make them, with
// the gameplay stage: one start, an exit to the next map, the spawns, the
// monsters and items, none of them in a brush; the same seed gives the same
// level; and the real compiler takes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "checks/brush_solid.h"
#include "checks/walk_checker.h"
#include "mapfile/map_geometry.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/platform_skip.h"
#include "tests/support/q2tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/succeeded.h"

namespace {

// Installs the programs into a temporary game folder, runs the server there and reads the maps
// back to check what they hold. SetUp does this afresh for each test: install, then -INIT, then
// edits to the INI, so the server has its defaults before Set changes them. The INI is the state
// that runs share, and a value stays in force until a later Set. Run reports the exit status, and
// tests check it before they load a map.
class GameplayLevel : public ::testing::Test {
   protected:
    void SetUp() override {
        if (test_support::OnWindows()) GTEST_SKIP() << "installs with the build machine's cmake";
        game_.Write("quake2/baseq2/readme.txt", "the game\n");
        ASSERT_EQ(std::system(("cmake --install " VELLORAN_BINARY_DIR " --prefix " + Prefix() +
                               " >/dev/null 2>&1").c_str()),
                  0);
        ASSERT_EQ(Run("server -INIT"), 0);
        // With these keys blank the runs need no map compiler; the last test fills quake_ii_qbsp
        // in again.
        for (const char* key : {"quake_ii_qbsp", "quake_ii_vis", "quake_ii_light"})
            Set("globals", key, "");
        Set("template_settings", "x", "8");
        Set("template_settings", "y", "8");
    }

    std::string Prefix() const { return game_.Path("quake2/tools/velloran"); }
    std::string Ini() const { return Prefix() + "/bin/Velloran.INI"; }
    void Set(const char* section, const char* key, const std::string& value) {
        // An ASSERT in a helper ends only the helper. Within SetUp the failure still keeps the
        // test body from running; in a body the next statement goes on.
        ASSERT_TRUE(platform::WritePrivateProfileString(section, key, value, Ini()));
    }
    int Run(const std::string& args) {
        // args starts with the program name, as in "server --seed 9". The -1 marks a program that
        // did not start, apart from its own exit statuses.
        const platform::ProcessResult r = platform::RunProcess(Prefix() + "/bin/" + args, "");
        return r.started ? r.exit_status : -1;
    }
    std::string MapPath() const { return game_.Path("quake2/baseq2/maps/sample.map"); }
    // Placed modules: the template file holds 50 bytes and 20 a module.
    std::size_t Modules() const {
        // For example, 1330 bytes give (1330 - 50) / 20 = 64 modules. The subtraction is unsigned,
        // so a run must have written the template first.
        return (game_.Read("quake2/tools/velloran/maps/templates/sample.mtf").size() - 50) / 20;
    }

    TempDir game_;
};

std::map<std::string, int> CountClasses(const MapGeometry& map) {
    std::map<std::string, int> n;
    // A class that does not occur gets no key, so at() throws for a required class that is missing
    // and count() gives 0 for an unwanted one.
    for (const MapEntity& e : map.entities) ++n[e.ClassName()];
    return n;
}

int CountPrefix(const std::map<std::string, int>& classes, const std::string& prefix) {
    int n = 0;
    // rfind with position 0 matches only at the start of the name. The sum is of entities, not
    // classes: two of one monster class and three of another give 5.
    for (const auto& [cls, count] : classes)
        if (cls.rfind(prefix, 0) == 0) n += count;
    return n;
}

TEST_F(GameplayLevel, EightByEightHoldsWhatAGameNeedsAndNothingStandsInABrush) {
    Set("gameplay", "next_map", "base02");
    for (const char* seed : {"5", "6", "8"}) {
        SCOPED_TRACE(seed);
        ASSERT_EQ(Run(std::string("server --seed ") + seed), 0);
        MapGeometry map;
        ASSERT_TRUE(Succeeded(map.Load(MapPath())));
        const std::map<std::string, int> classes = CountClasses(map);
        EXPECT_EQ(classes.at("info_player_start"), 1);
        EXPECT_EQ(classes.at("info_player_coop"), 3);
        const int dm = static_cast<int>(std::clamp<std::size_t>(Modules() / 4, 4, 32));
        EXPECT_EQ(classes.at("info_player_deathmatch"), dm);
        EXPECT_GT(CountPrefix(classes, "monster_"), 0);
        EXPECT_GT(CountPrefix(classes, "weapon_"), 0);
        EXPECT_GT(CountPrefix(classes, "ammo_") + CountPrefix(classes, "item_"), 0);
        EXPECT_EQ(classes.count("info_velloran_spot"), 0u);

        // The exit: a trigger brush that targets the change of level.
        ASSERT_EQ(classes.at("trigger_multiple"), 1);
        ASSERT_EQ(classes.at("target_changelevel"), 1);
        const MapEntity* trigger = nullptr;
        const MapEntity* change = nullptr;
        for (const MapEntity& e : map.entities) {
            if (e.ClassName() == "trigger_multiple") trigger = &e;
            if (e.ClassName() == "target_changelevel") change = &e;
        }
        ASSERT_EQ(trigger->brushes.size(), 1u);
        EXPECT_EQ(trigger->brushes[0].faces[0].texture, "e1u1/trigger");
        EXPECT_EQ(*trigger->Value("target"), *change->Value("targetname"));
        EXPECT_EQ(*change->Value("map"), "base02");

        // The player walks from the start to the exit and to every spawn,
        // monster and item (the gameplay stage leaves out the parts of the
        // level a player cannot walk to, such as a tower's upper storey
        // whose stair climbs only from above).
        WalkChecker walk;
        ASSERT_TRUE(walk.Build(map));
        WalkResult walked;
        ASSERT_TRUE(walk.CheckLevel(map, {}, walked));
        for (const MapEntity& e : map.entities) {
            const std::string cls = e.ClassName();
            if (cls == "light" || cls == "worldspawn" || cls == "trigger_multiple") continue;
            Vec3 o, standing;
            ASSERT_TRUE(e.Origin(o)) << cls;
            ASSERT_TRUE(walk.Drop(o, standing)) << cls << " at line " << e.line;
            EXPECT_TRUE(walk.Reaches(walk.Reached(), standing))
                << cls << " at " << o.x << " " << o.y << " " << o.z
                << " cannot be reached on foot from the start";
        }

        // No point entity's hull reaches into a world brush.
        std::vector<BrushSolid> solids;
        for (const MapBrush& b : map.World()->brushes) {
            BrushSolid s;
            if (s.Build(b)) solids.push_back(s);
        }
        for (const MapEntity& e : map.entities) {
            const std::string cls = e.ClassName();
            const bool placed = cls.rfind("info_player", 0) == 0 || cls.rfind("monster_", 0) == 0 ||
                                cls.rfind("weapon_", 0) == 0 || cls.rfind("ammo_", 0) == 0 ||
                                cls.rfind("item_", 0) == 0;
            Vec3 o;
            if (!placed || !e.Origin(o)) continue;
            for (double dx : {-15.0, 15.0})
                for (double dy : {-15.0, 15.0})
                    for (double dz : {-23.0, 0.0, 31.0})
                        for (const BrushSolid& s : solids)
                            ASSERT_FALSE(s.Contains({o.x + dx, o.y + dy, o.z + dz}))
                                << cls << " at line " << e.line << " stands in a brush";
        }
    }
}

TEST_F(GameplayLevel, TheSameSeedGivesTheSameLevelAndTheModeChoosesWhatItHolds) {
    ASSERT_EQ(Run("server --seed 9"), 0);
    const std::string first = TempDir::ReadFile(MapPath());
    ASSERT_EQ(Run("server --seed 9"), 0);
    EXPECT_EQ(TempDir::ReadFile(MapPath()), first);

    Set("gameplay", "mode", "deathmatch");
    ASSERT_EQ(Run("server --seed 9"), 0);
    MapGeometry map;
    ASSERT_TRUE(Succeeded(map.Load(MapPath())));
    const std::map<std::string, int> classes = CountClasses(map);
    EXPECT_EQ(CountPrefix(classes, "monster_"), 0);
    EXPECT_EQ(classes.count("info_player_coop"), 0u);
    EXPECT_GT(CountPrefix(classes, "weapon_"), 0);

    Set("gameplay", "mode", "arena");
    EXPECT_NE(Run("server --seed 9"), 0) << "a mode the game does not have is refused";
}

TEST_F(GameplayLevel, AMapPackChainsItsLevelsAndItsPartsFitTogether) {
    ASSERT_EQ(Run("server --count 4 --jobs 4 --name pk --seed 40 --size 5 5 2"), 0);
    const std::string maps = "quake2/baseq2/maps/";
    std::map<std::string, std::string> whole;
    std::vector<std::size_t> weapon_kinds;  // of single play, level by level
    for (int n = 1; n <= 4; ++n) {
        const std::string name = "pk0" + std::to_string(n);
        whole[name] = game_.Read(maps + name + ".map");
        MapGeometry map;
        ASSERT_TRUE(Succeeded(map.Parse(whole[name], name)));
        std::string next;
        std::set<std::string> weapons;
        for (const MapEntity& e : map.entities) {
            if (e.ClassName() == "target_changelevel") next = *e.Value("map");
            const std::string* flags = e.Value("spawnflags");
            if (e.ClassName().rfind("weapon_", 0) == 0 && flags && std::atoi(flags->c_str()) == 2048)
                weapons.insert(e.ClassName());
        }
        EXPECT_EQ(next, "pk0" + std::to_string(n % 4 + 1)) << name;
        weapon_kinds.push_back(weapons.size());
    }
    // The client knows each level's place in the pack: the first offers
    // three weapons at most, the last more.
    EXPECT_LE(weapon_kinds.front(), 3u);
    EXPECT_GT(weapon_kinds.back(), weapon_kinds.front());
    const std::string csv = game_.Read("quake2/tools/velloran/maps/templates/pk.csv");
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "name,seed,grid,fill,modules,monsters,items,compile result,files");
    EXPECT_NE(csv.find("\npk01,40,5x5x2,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\npk04,43,5x5x2,"), std::string::npos) << csv;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 5);
    EXPECT_NE(csv.find(",ok,pk02.map pk02.mtf pk02.log pk02.svg pk02.play\n"), std::string::npos) << csv;

    // The last two levels again, as a part of the same pack and one after
    // the other: the same maps.
    ASSERT_EQ(Run("server --count 2 --first 3 --pack-size 4 --name pk --seed 40 --size 5 5 2"), 0);
    EXPECT_EQ(game_.Read(maps + "pk03.map"), whole["pk03"]);
    EXPECT_EQ(game_.Read(maps + "pk04.map"), whole["pk04"]);
    const std::string part = game_.Read("quake2/tools/velloran/maps/templates/pk_03-04.csv");
    EXPECT_EQ(part.substr(part.find('\n') + 1), csv.substr(csv.find("\npk03") + 1));

    EXPECT_EQ(Run("server --first 2 --name pk"), 2) << "--first without --count";
    EXPECT_EQ(Run("server --jobs 2 --name pk"), 2) << "--jobs without --count";
    EXPECT_EQ(Run("server --count 4 --first 3 --pack-size 5 --name pk"), 2) << "beyond the pack";
}

// A level of a pack that fails leaves nothing of its name that passes for a
// finished level: the unlit .bsp of a failed light step, and an earlier
// pack's map and .bsp where no map was written, are set aside; the manifest
// tells each level's outcome and the files it wrote.
TEST_F(GameplayLevel, AFailedLevelOfAPackLeavesNothingThatPassesForIt) {
    const auto script = [&](const std::string& name, const std::string& body) {
        const std::string path = game_.Write("tools/" + name, "#!/bin/sh\n" + body);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    };
    // pk03's client fails, so no map of it is written; pk02's light step
    // fails after the BSP step wrote its .bsp.
    Set("globals", "client_path",
        script("client", "case \"$*\" in *pk03*) echo no map >&2; exit 4;; esac\nexec \"" + Prefix() +
                             "/bin/client\" \"$@\"\n"));
    Set("globals", "quake_ii_qbsp", script("bsp", "echo bsp > \"${1%.map}.bsp\"\n"));
    Set("globals", "quake_ii_vis", script("vis", "echo vis >> \"$1\"\n"));
    Set("globals", "quake_ii_light",
        script("light", "[ \"$1\" = pk02 ] && exit 3\necho light >> \"$1.bsp\"\n"));
    const std::string maps = "quake2/baseq2/maps/";
    game_.Write(maps + "pk02.bsp", "an earlier pack's pk02\n");
    game_.Write(maps + "pk03.map", "an earlier pack's pk03\n");
    game_.Write(maps + "pk03.bsp", "an earlier pack's pk03\n");

    EXPECT_EQ(Run("server --count 3 --name pk --seed 40 --size 5 5 2"), 1);
    EXPECT_EQ(game_.Read(maps + "pk01.bsp"), "bsp\nvis\nlight\n");
    EXPECT_FALSE(platform::FileExists(game_.Path(maps + "pk02.bsp")));
    EXPECT_EQ(game_.Read(maps + "pk02.bsp.stale"), "bsp\nvis\n");
    EXPECT_TRUE(platform::FileExists(game_.Path(maps + "pk02.map"))) << "the failed map, to look into";
    EXPECT_FALSE(platform::FileExists(game_.Path(maps + "pk03.map")));
    EXPECT_FALSE(platform::FileExists(game_.Path(maps + "pk03.bsp")));
    EXPECT_EQ(game_.Read(maps + "pk03.map.stale"), "an earlier pack's pk03\n");
    EXPECT_EQ(game_.Read(maps + "pk03.bsp.stale"), "an earlier pack's pk03\n");
    const std::string csv = game_.Read("quake2/tools/velloran/maps/templates/pk.csv");
    EXPECT_NE(csv.find(",ok,pk01.map pk01.bsp pk01.mtf pk01.log pk01.svg pk01.play\n"), std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",failed,pk02.map pk02.mtf pk02.log pk02.svg pk02.play\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",failed,pk03.mtf pk03.log pk03.svg pk03.play\n"), std::string::npos) << csv;

    // A single run keeps the last good map of its name when no new one is
    // written, but not a .bsp that is not of it.
    game_.Write(maps + "pk03.map", "the last good pk03\n");
    game_.Write(maps + "pk03.bsp", "the last good pk03\n");
    EXPECT_EQ(Run("server --name pk03 --seed 40 --size 5 5 2"), 1);
    EXPECT_EQ(game_.Read(maps + "pk03.map"), "the last good pk03\n");
    EXPECT_FALSE(platform::FileExists(game_.Path(maps + "pk03.bsp")));
}

// The real compiler builds the level (skipped without it).
TEST_F(GameplayLevel, CompilesWithTheRealCompiler) {
    VELLORAN_REQUIRE_Q2TOOL();
    // Only this step is filled in; the vis and light keys stay blank from SetUp.
    Set("globals", "quake_ii_qbsp", test_support::Q2ToolPath() + " -bsp");
    ASSERT_EQ(Run("server --seed 12"), 0);
    EXPECT_TRUE(platform::FileExists(game_.Path("quake2/baseq2/maps/sample.bsp")));
}

// The estimate the server makes from the grown layout against what the real
// compiler's light step reports for the same level: its light data and its
// patches (skipped without the compiler).
TEST_F(GameplayLevel, TheEstimateAgreesWithTheCompilersLightDataAndPatches) {
    VELLORAN_REQUIRE_Q2TOOL();
    // The light step reads the game's palette: a grey one stands in for it.
    std::string pcx(128, '\0');
    const unsigned char header[] = {10, 5, 1, 8, 0, 0, 0, 0, 255, 0, 0, 0, 72, 0, 72, 0};
    std::copy(std::begin(header), std::end(header), pcx.begin());
    pcx[65] = 1, pcx[66] = 0, pcx[67] = 1, pcx[68] = 1;  // one plane, 256 bytes a line, 1 line
    for (int i = 0; i < 256; ++i) {
        if (i >= 0xC0) pcx += static_cast<char>(0xC1);
        pcx += static_cast<char>(i);
    }
    pcx += '\x0c';
    for (int i = 0; i < 256; ++i) pcx += std::string(3, static_cast<char>(i));
    game_.Write("quake2/baseq2/pics/colormap.pcx", pcx);
    Set("globals", "quake_ii_qbsp", test_support::Q2ToolPath() + " -bsp");
    Set("globals", "quake_ii_vis", test_support::Q2ToolPath() + " -vis");
    Set("globals", "quake_ii_light", test_support::Q2ToolPath() + " -rad");
    for (const char* seed : {"3", "12"}) {
        SCOPED_TRACE(seed);
        // What the server and the compile tools it runs print, in a file.
        const std::string out = game_.Path("server.txt");
        ASSERT_EQ(std::system(("\"" + Prefix() + "/bin/server\" --seed " + seed + " >\"" + out + "\" 2>&1").c_str()), 0);
        std::vector<std::string> lines;
        {
            std::string all = game_.Read("server.txt"), line;
            for (char c : all) {
                if (c != '\n') {
                    line += c;
                    continue;
                }
                lines.push_back(line);
                line.clear();
            }
        }
        // "estimate: B brushes, L bytes of light data, P light patches, ..."
        // from the server; "N subdiv patches" and "lightdata size: N" from the compiler.
        double light = 0, patches = 0, estimated_light = 0, estimated_patches = 0;
        const auto number_after = [](const std::string& t, const std::string& label) {
            const std::size_t at = t.find(label);
            return at == std::string::npos ? -1.0 : std::atof(t.c_str() + at + label.size());
        };
        for (const std::string& t : lines) {
            if (t.rfind("estimate: ", 0) == 0) {
                estimated_light = number_after(t, "brushes, ");
                estimated_patches = number_after(t, "light data, ");
            } else if (t.find(" subdiv patches") != std::string::npos) {
                patches = std::atof(t.c_str());
            } else if (number_after(t, "lightdata size:") >= 0) {
                light = number_after(t, "lightdata size:");
            }
        }
        ASSERT_GT(light, 0);
        ASSERT_GT(patches, 0);
        EXPECT_NEAR(estimated_light / light, 1.0, 0.08) << estimated_light << " estimated, " << light << " made";
        EXPECT_NEAR(estimated_patches / patches, 1.0, 0.10) << estimated_patches << " estimated, " << patches
                                                            << " made";
    }
}

// A foundry of Valve 220 pieces makes a Valve 220 level throughout: the
// client's faces and the exit's, and the world's "mapversion" "220", without
// which the compiler reads no Valve face (skipped without the compiler).
TEST_F(GameplayLevel, AValve220FoundryCompilesWithTheRealCompiler) {
    VELLORAN_REQUIRE_Q2TOOL();
    // Every face of the installed pieces respelt with the texture axes of an
    // axial face, as an editor writing Valve 220 gives them.
    const std::string pieces = Prefix() + "/maps/S2/";
    for (const std::string& path : platform::FindFiles(pieces, ".mmd")) {
        const std::string map_path = path.substr(0, path.size() - 4) + ".map";
        std::string text, out, line;
        ASSERT_TRUE(platform::ReadFile(map_path, text)) << map_path;
        for (char c : text + "\n") {
            if (c != '\n') {
                line += c;
                continue;
            }
            double p[9];
            char texture[128];
            int used = 0;
            if (std::sscanf(line.c_str(), "( %lf %lf %lf ) ( %lf %lf %lf ) ( %lf %lf %lf ) %127s %*f %*f %*f %*f %*f%n",
                            &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7], &p[8], texture, &used) == 10 &&
                used > 0) {
                const Vec3 a{p[3] - p[0], p[4] - p[1], p[5] - p[2]}, b{p[6] - p[0], p[7] - p[1], p[8] - p[2]};
                const Vec3 n = a.Cross(b);
                const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
                const char* axes = az >= ax && az >= ay ? "[ 1 0 0 0 ] [ 0 -1 0 0 ]"
                                   : ax >= ay           ? "[ 0 1 0 0 ] [ 0 0 -1 0 ]"
                                                        : "[ 1 0 0 0 ] [ 0 0 -1 0 ]";
                const std::size_t points_end = line.find(texture, line.rfind(')'));
                line = line.substr(0, points_end) + texture + " " + axes + " 0 1 1" + line.substr(used);
            }
            out += line + "\n";
            line.clear();
        }
        ASSERT_TRUE(platform::WriteFileAtomically(map_path, out)) << map_path;
    }
    Set("globals", "quake_ii_qbsp", test_support::Q2ToolPath() + " -bsp");
    ASSERT_EQ(Run("server --seed 12"), 0);
    EXPECT_TRUE(platform::FileExists(game_.Path("quake2/baseq2/maps/sample.bsp")));
    const std::string map = game_.Read("quake2/baseq2/maps/sample.map");
    EXPECT_NE(map.find("\"mapversion\" \"220\""), std::string::npos);
    EXPECT_NE(map.find("e1u1/trigger [ "), std::string::npos) << "the exit's faces";
    std::size_t faces = 0, standard = 0;
    for (std::size_t at = 0; at < map.size();) {
        std::size_t end = map.find('\n', at);
        if (end == std::string::npos) end = map.size();
        const std::size_t first = map.find_first_not_of(" \t", at);
        if (first < end && map[first] == '(') {
            ++faces;
            standard += map.substr(first, end - first).find('[') == std::string::npos;
        }
        at = end + 1;
    }
    EXPECT_GT(faces, 100u);
    EXPECT_EQ(standard, 0u) << "faces spelt Standard in a Valve 220 map";
}

}  // namespace
