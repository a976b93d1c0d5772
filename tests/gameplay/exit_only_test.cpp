// The exit-only plan (the server's preview) chooses the exit the whole plan
// (the client's) chooses, on grown layouts of the bundled pieces and of the
// same pieces with marked places, most without their own player start, so
// that the start may take the one place the exit could use.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "foundation/config.h"
#include "gameplay/gameplay_pieces.h"
#include "gameplay/gameplay_planner.h"
#include "gameplay/level_gameplay.h"
#include "gameplay/piece_places.h"
#include "gameplay/walk_place_finder.h"
#include "mapfile/piece_maps.h"
#include "server/level_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/succeeded.h"

namespace {

struct Agreement {
    int layouts = 0;
    // Layouts whose exit would be another had the start not taken its
    // place: the exit-only plan must see that place gone.
    int exit_moved_by_the_start = 0;
};

bool FitsExit(PlaceKind k) { return k == PlaceKind::Any || k == PlaceKind::Item; }

Agreement ExpectSameExits(const std::string& pieces, int side, std::uint32_t seeds) {
    Agreement seen;
    for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
        Config s;
        s.source_directory = pieces;
        s.x = side;
        s.y = side;
        s.z = 1;
        s.percent_to_fill = 0.5f;
        LevelBuilder generator(s);
        generator.SetSeed(seed);
        Status grown = generator.Start();
        if (grown) grown = generator.GrowLayout();
        if (!grown) {
            ADD_FAILURE() << "seed " << seed << ": " << grown.Text();
            continue;
        }
        const GridPos quantum = s.QuantumUnits();
        const GameplaySettings play;
        const PopulationTable table = PopulationTable::Defaults();
        LevelGameplay whole, exit_only;
        exit_only.exit_only = true;
        if (!whole.Plan(generator.grower.layout, generator.foundry, pieces, quantum, generator.StartOrigin(), seed,
                        play, table, "sample") ||
            !exit_only.Plan(generator.grower.layout, generator.foundry, pieces, quantum, generator.StartOrigin(),
                            seed, play, table, "sample")) {
            ADD_FAILURE() << "seed " << seed << ": no plan";
            continue;
        }
        ++seen.layouts;
        EXPECT_EQ(exit_only.ExitCell(), whole.ExitCell()) << "seed " << seed;
        EXPECT_EQ(exit_only.plan.exit_node, whole.plan.exit_node) << "seed " << seed;
        EXPECT_EQ(exit_only.plan.start_node, whole.plan.start_node) << "seed " << seed;
        EXPECT_EQ(exit_only.warnings, whole.warnings) << "seed " << seed;
        // Stopped at the exit, the plan has made the whole plan's draws so
        // far: its start and exit are the whole plan's, at the same places.
        EXPECT_EQ(exit_only.plan.entities.size(),
                  whole.plan.Count(EntityRole::Start) + whole.plan.Count(EntityRole::Exit))
            << "seed " << seed;
        EXPECT_TRUE(exit_only.plan.entities.size() <= whole.plan.entities.size() &&
                    std::equal(exit_only.plan.entities.begin(), exit_only.plan.entities.end(),
                               whole.plan.entities.begin()))
            << "seed " << seed;
        std::vector<bool> any_exit_place(whole.places.size(), false);
        for (std::size_t n = 0; n < whole.places.size(); ++n)
            for (const Place& p : whole.places[n].places) any_exit_place[n] = any_exit_place[n] || FitsExit(p.kind);
        if (GameplayPlanner::ChooseExit(whole.graph, whole.plan.start_node, seed, &any_exit_place) !=
            whole.plan.exit_node)
            ++seen.exit_moved_by_the_start;
    }
    return seen;
}

TEST(ExitOnly, ChoosesTheExitOfTheWholePlan) {
    const std::string bundled = std::string(VELLORAN_SOURCE_DIR) + "/maps/S2/";
    EXPECT_EQ(ExpectSameExits(bundled, 6, 12).layouts, 12);

    // The same pieces with marks: a kind pattern per piece, the marks at the
    // places the walk finds; two pieces in three lose their own player start.
    // Exit places are rare, so that the start's place decides some exits.
    TempDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(bundled))
        std::filesystem::copy_file(entry.path(), dir.Dir() + entry.path().filename().string());
    Foundry foundry;
    const Status loaded = foundry.Load(dir.Dir(), Config().QuantumUnits());
    ASSERT_TRUE(loaded) << loaded.Text();
    const GridPos quantum = Config().QuantumUnits();
    const std::vector<std::vector<const char*>> patterns = {
        {"monster"}, {"monster"}, {"any"}, {"monster"}, {"monster"},
        {"monster"}, {"spawn", "any"}, {"monster"}, {"monster", "spawn"}};
    std::set<std::string> done;
    std::size_t piece = 0;
    for (const PrefabModule& module : foundry.modules) {
        if (!done.insert(module.map_name).second) continue;
        const std::string path = dir.Dir() + module.map_name;
        MapGeometry map;
        ASSERT_TRUE(Succeeded(map.Load(path)));
        WalkPlaceFinder finder;
        std::vector<Status> problems;
        const PiecePlaces::Result found = PiecePlaces::Collect(map, module, quantum, finder, problems);
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        std::string body = text.str();
        if (piece % 3 != 0)
            for (std::size_t at = body.find("info_player_start"); at != std::string::npos;
                 at = body.find("info_player_start"))
                body.replace(at, 17, "info_null");
        const std::vector<const char*>& kinds = patterns[piece % patterns.size()];
        std::size_t k = 0;
        for (const NodePlaces& region : found.regions)
            for (const Place& place : region.places) {
                if (k == kinds.size()) break;
                std::ostringstream spot;
                spot << "{\n\"classname\" \"info_velloran_spot\"\n\"origin\" \"" << place.origin.x << " "
                     << place.origin.y << " " << place.origin.z << "\"\n\"kind\" \"" << kinds[k++]
                     << "\"\n}\n";
                body += spot.str();
            }
        std::ofstream(path, std::ios::trunc) << body;
        ++piece;
    }
    const Agreement marked = ExpectSameExits(dir.Dir(), 3, 60);
    EXPECT_EQ(marked.layouts, 60);
    EXPECT_GT(marked.exit_moved_by_the_start, 0) << "no layout tries the start's place";
}

// The pieces are read once: a second plan of the same layout, whole or
// stopped at the exit, takes them as the first one read them, though the
// maps are gone meanwhile.
TEST(ExitOnly, BothPlansTakeThePiecesReadOnce) {
    TempDir dir;
    const std::string bundled = std::string(VELLORAN_SOURCE_DIR) + "/maps/S2/";
    for (const auto& entry : std::filesystem::directory_iterator(bundled))
        std::filesystem::copy_file(entry.path(), dir.Dir() + entry.path().filename().string());
    Config s;
    s.source_directory = dir.Dir();
    s.x = 6;
    s.y = 6;
    s.z = 1;
    s.percent_to_fill = 0.5f;
    LevelBuilder generator(s);
    generator.SetSeed(5);
    ASSERT_TRUE(Succeeded(generator.Start()));
    ASSERT_TRUE(Succeeded(generator.GrowLayout()));
    const GameplaySettings play;
    const PopulationTable table = PopulationTable::Defaults();
    PieceMaps maps(dir.Dir());
    GameplayPieces pieces(maps, s.QuantumUnits());
    LevelGameplay whole, again, exit_only;
    exit_only.exit_only = true;
    ASSERT_TRUE(whole.Plan(generator.grower.layout, generator.foundry, pieces, generator.StartOrigin(), 5, play,
                           table, "sample"));
    for (const auto& entry : std::filesystem::directory_iterator(dir.Dir()))
        if (entry.path().extension() == ".map") std::filesystem::remove(entry.path());
    for (LevelGameplay* level : {&again, &exit_only})
        ASSERT_TRUE(level->Plan(generator.grower.layout, generator.foundry, pieces, generator.StartOrigin(), 5,
                                play, table, "sample"));
    EXPECT_EQ(again.plan.entities, whole.plan.entities);
    EXPECT_EQ(again.places.size(), whole.places.size());
    ASSERT_TRUE(whole.ExitCell());
    EXPECT_EQ(exit_only.ExitCell(), whole.ExitCell());
}

}  // namespace
