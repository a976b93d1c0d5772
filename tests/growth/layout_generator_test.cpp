#include "growth/layout_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <utility>

#include "foundation/config.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/random_generator.h"
#include "server/level_builder.h"
#include "tests/server/server_world.h"
#include "tests/support/message_log.h"
#include "tests/support/succeeded.h"

namespace {

// Every opening of a placed cell meets a filled cell with the opposite
// opening, and none faces the border; nothing is left marked.
void ExpectClosed(const Template& t) {
    const GridBounds& b = t.bounds;
    EXPECT_FALSE(t.frontier.AnyMarked());
    for (int x = 0; x <= b.high.x; ++x)
        for (int y = 0; y <= b.high.y; ++y)
            for (int z = 0; z <= b.high.z; ++z) {
                const Cell& c = t.CellAt({x, y, z});
                if (!c.filled) continue;
                for (std::uint16_t o : OPENING_ORDER) {
                    if (!(c.openings & o)) continue;
                    const GridPos n = Neighbour({x, y, z}, o);
                    ASSERT_TRUE(t.Contains(n)) << "opening faces the border at " << x << "," << y;
                    EXPECT_TRUE(t.CellAt(n).filled);
                    EXPECT_TRUE(t.CellAt(n).openings & OppositeOpening(o));
                }
            }
}

class Generator : public ::testing::Test {
protected:
    void SetUp() override { world.WriteSettings(); }
    // The settings as the server loads them.
    void Load() {
        config = Config();
        config.settings_path = SettingsFileBeside(world.Exe());
        config.Load();
    }
    ServerWorld world;
    Config config;
    MessageLog messages;
};

TEST_F(Generator, LayoutsAreClosedAndReachTheTargetOverManySeeds) {
    world.WriteOneCellFoundry(AllOneCellMasks());
    world.WriteSettings({{"x", "6"}, {"y", "5"}, {"z", "2"}, {"percent_to_fill", "0.4"}});
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        Load();
        LevelBuilder g(config);
        g.SetSeed(seed);
        ASSERT_TRUE(Succeeded(g.Start()));
        ASSERT_TRUE(Succeeded(g.Grow()));
        ExpectClosed(g.grower.layout);
        EXPECT_GE(g.Fill(), 0.4) << "seed " << seed;
    }
}

TEST_F(Generator, SameSeedGivesTheSameTemplateFile) {
    world.WriteOneCellFoundry(AllOneCellMasks());
    std::string first;
    for (int run = 0; run < 2; ++run) {
        Load();
        LevelBuilder g(config);
        g.SetSeed(4242);
        ASSERT_TRUE(Succeeded(g.Start()));
        ASSERT_TRUE(Succeeded(g.Grow()));
        const std::string bytes = world.root.Read("maps/templates/sample.mtf");
        if (run == 0) first = bytes;
        else EXPECT_EQ(bytes, first);
    }
    EXPECT_GT(first.size(), 50u);
}

TEST_F(Generator, StartCellOfA3x3GridIsTheCentre) {
    world.WriteOneCellFoundry(AllOneCellMasks());
    world.WriteSettings({{"x", "3"}, {"y", "3"}, {"z", "2"}, {"percent_to_fill", "0"}});
    for (std::uint32_t seed : {1u, 2u, 3u, 99u}) {
        Load();
        LevelBuilder g(config);
        g.SetSeed(seed);
        ASSERT_TRUE(Succeeded(g.Start()));
        EXPECT_EQ(g.StartOrigin(), (GridPos{1, 1, 0}));
    }
}

TEST_F(Generator, StrideOfChooseModule) {
    world.WriteOneCellFoundry(AllOneCellMasks());  // 15 modules
    Load();
    Foundry foundry;
    ASSERT_TRUE(foundry.Load(config.source_directory, config.QuantumUnits()));
    LayoutGenerator g(foundry);
    // Replay the draws: n = 10 + r * 0.00030525032f, cursor moves n + 1.
    platform::RandomGenerator replay(7);
    std::vector<int> draws;
    for (int i = 0; i < 50; ++i) draws.push_back(replay.Next());
    g.random.Seed(7);
    std::size_t expected = 0;
    for (int r : draws) {
        g.ChooseModule();
        const int n = static_cast<int>(10 + r * 0.00030525032f);
        ASSERT_GE(n, 10);
        ASSERT_LE(n, 20);
        expected = (expected + static_cast<std::size_t>(n) + 1) % 15;
        EXPECT_EQ(g.cursor, expected);
        EXPECT_EQ(g.module, &foundry.modules[expected]);
    }
}

TEST_F(Generator, FindOriginTriesTheChosenCellFirstThenTowardMinusX) {
    PrefabModule hall;  // two cells along x, open at both ends
    hall.id = 5;
    hall.extent = {2, 1, 1};
    hall.cells = {Cell{OPEN_NEG_X | OPEN_POS_X, {0, 0, 0}, 0, 0},
                  Cell{OPEN_NEG_X | OPEN_POS_X, {1, 0, 0}, 0, 0}};
    const Foundry none;
    LayoutGenerator g(none);
    g.layout.Init({5, 3, 1});
    g.module = &hall;
    g.pos = {2, 1, 0};
    ASSERT_TRUE(g.FindOrigin());
    EXPECT_EQ(g.pos, (GridPos{2, 1, 0}));
    g.pos = {3, 1, 0};  // origin at 3 would put a cell at x = 4 with +x on the rim
    ASSERT_TRUE(g.FindOrigin());
    EXPECT_EQ(g.pos, (GridPos{2, 1, 0}));
    g.pos = {0, 1, 0};  // no origin: -x on the rim
    EXPECT_FALSE(g.FindOrigin());
    EXPECT_EQ(g.pos, (GridPos{0, 1, 0}));
}

// The origin search ran over the whole extent: 10^4 x 10^4 x 1 took seconds a
// cell, 2147483647^3 forever. It runs over the module's cells, and within the
// grid, only; an extent beyond the cells gets a warning, and the layout grows.
TEST(HugeExtent, OriginSearchIsBoundedByTheCells) {
    for (const GridPos extent :
         {GridPos{2147483647, 2147483647, 2147483647}, GridPos{10000, 10000, 1}}) {
        SCOPED_TRACE(extent.x);
        ServerWorld world;
        world.WriteSettings({{"x", "8"}, {"y", "8"}, {"z", "1"}, {"percent_to_fill", "0.3"}});
        world.WriteOneCellFoundry(AllOneCellMasks());
        PrefabModule huge;
        huge.id = 99;
        huge.map_name = "huge.map";
        huge.extent = extent;
        huge.cells = {Cell{OPEN_POS_X | OPEN_NEG_X, {0, 0, 0}, 0, 0}};
        world.WriteModule(huge);
        MessageLog messages;
        world.Run({"--seed", "3"});
        EXPECT_TRUE(messages.Contains("module 99 (huge.map): its extent " +
                                      std::to_string(extent.x) + " x " + std::to_string(extent.y) +
                                      " x " + std::to_string(extent.z) +
                                      " is larger than its cells reach (1 x 1 x 1); origins are "
                                      "searched over its cells' reach only"))
            << messages.all;
        EXPECT_TRUE(platform::FileExists(world.root.Path("maps/templates/sample.mtf")));
    }
}

// Only origins at which the module lies inside the grid can fit; the search
// passes over the rest, whatever the extent says, and finds what it found.
TEST_F(Generator, FindOriginSearchesOnlyWhereTheModuleFits) {
    PrefabModule hall;  // two cells along x, open at both ends, with an extent to spare
    hall.id = 5;
    hall.extent = {2, 1000, 1};
    hall.cells = {Cell{OPEN_NEG_X | OPEN_POS_X, {0, 0, 0}, 0, 0},
                  Cell{OPEN_NEG_X | OPEN_POS_X, {1, 0, 0}, 0, 0}};
    EXPECT_EQ(LayoutGenerator::SearchExtent(hall), (GridPos{2, 1, 1}));
    hall.cells.push_back(Cell{0, {-5, 7, 0}, 0, 0});
    EXPECT_EQ(LayoutGenerator::SearchExtent(hall), (GridPos{2, 8, 1}));
    hall.cells.pop_back();
    hall.extent = {2, 1, 1};
    const Foundry none;
    LayoutGenerator g(none);
    g.layout.Init({5, 3, 1});
    g.bounds = g.layout.bounds;
    g.module = &hall;
    for (const auto& [from, found, fits] :
         {std::tuple{GridPos{2, 1, 0}, GridPos{2, 1, 0}, true},
          std::tuple{GridPos{3, 1, 0}, GridPos{2, 1, 0}, true},
          std::tuple{GridPos{4, 1, 0}, GridPos{4, 1, 0}, false},
          std::tuple{GridPos{0, 1, 0}, GridPos{0, 1, 0}, false}}) {
        g.pos = from;
        EXPECT_EQ(g.FindOrigin(), fits);
        EXPECT_EQ(g.pos, found);
    }
}

// Growth that cannot reach its target says how it goes while it runs, and
// gives up once its best fill has stopped growing, with the usual message.
TEST_F(Generator, HopelessGrowthShowsProgressAndStopsEarly) {
    PrefabModule pair;  // two cells that close each other: every layout fills 2 cells
    pair.id = 1;
    pair.map_name = "pair.map";
    pair.extent = {2, 1, 1};
    pair.cells = {Cell{OPEN_POS_X, {0, 0, 0}, 0, 0}, Cell{OPEN_NEG_X, {1, 0, 0}, 0, 0}};
    world.WriteModule(pair);
    world.WriteSettings({{"x", "6"}, {"y", "6"}, {"z", "1"}, {"percent_to_fill", "0.9"}});
    Load();
    LevelBuilder g(config);
    g.SetSeed(5);
    g.grower.progress_seconds = 0;  // a line after every pass
    ASSERT_TRUE(Succeeded(g.Start()));
    const Status grown = g.Grow();
    EXPECT_TRUE(grown.Failed());
    EXPECT_EQ(g.Passes(), 1 + LayoutGenerator::STALL_PASSES);
    EXPECT_EQ(grown.Text(),
              "could not grow a closed layout filling 0.90 of the 6 x 6 x 1 grid "
              "(percent_to_fill): 101 passes tried, the best closed layout filled 0.06; closed "
              "layouts of these pieces fall short of the fill here: lower percent_to_fill toward "
              "0.06 or add pieces (foundry check --size 6 6 1 tries the pieces)");
    // The progress goes to the builder's sink; the builder prints nothing.
    std::string told;
    for (const Diagnostics::Entry& e : g.diagnostics.Entries()) told += e.Text() + "\n";
    EXPECT_NE(told.find("growing: 1 pass so far, the best closed layout filled 0.06 of the 0.90 wanted"),
              std::string::npos) << told;
    EXPECT_NE(told.find("growing: 100 passes so far"), std::string::npos) << told;
    EXPECT_EQ(messages.all, "");
}

TEST_F(Generator, ZeroTargetAcceptsTheFirstClosedLayout) {
    world.WriteOneCellFoundry(AllOneCellMasks());
    world.WriteSettings({{"percent_to_fill", "0"}});
    Load();
    LevelBuilder g(config);
    g.SetSeed(11);
    ASSERT_TRUE(Succeeded(g.Start()));
    ASSERT_TRUE(Succeeded(g.Grow()));
    EXPECT_EQ(g.Passes(), 1);
}

// Foundries and settings with which no layout can be made: every one ends
// with its message and a non-zero status, quickly.
TEST(ServerRefusals, EndWithAMessageAndNonZeroStatus) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> settings;
        std::vector<std::uint16_t> masks;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"x below 3", {{"x", "2"}}, AllOneCellMasks(), "setting x"},
        {"y below 3", {{"y", "0"}}, AllOneCellMasks(), "setting y"},
        {"z below 1", {{"z", "0"}}, AllOneCellMasks(), "setting z"},
        {"x not a number", {{"x", "abc"}}, AllOneCellMasks(), "setting x"},
        {"x huge", {{"x", "100000"}}, AllOneCellMasks(), "setting x"},
        {"percent negative", {{"percent_to_fill", "-1"}}, AllOneCellMasks(), "percent_to_fill"},
        {"percent above 1", {{"percent_to_fill", "2"}}, AllOneCellMasks(), "percent_to_fill"},
        {"percent nan", {{"percent_to_fill", "nan"}}, AllOneCellMasks(), "percent_to_fill"},
        {"empty source directory", {{"source_directory", ""}}, AllOneCellMasks(), "source_directory"},
        {"empty foundry", {}, {}, "no prefab descriptor"},
        {"no module with an opening", {}, {0}, "has an opening"},
        {"pieces that cannot close", {}, {OPEN_POS_X | OPEN_NEG_X}, "passes tried"},
        {"target out of reach", {{"percent_to_fill", "1"}}, {OPEN_POS_X | OPEN_NEG_X, OPEN_POS_X, OPEN_NEG_X}, "passes tried"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerWorld world;
        world.WriteSettings(c.settings);
        world.WriteOneCellFoundry(c.masks);
        MessageLog messages;
        EXPECT_NE(world.Run({}), 0);
        EXPECT_TRUE(messages.Contains(c.message)) << messages.all;
        EXPECT_FALSE(platform::FileExists(world.root.Path("maps/templates/sample.mtf")));
    }
}

// The generator refuses grids it cannot grow in, whoever calls it.
TEST_F(Generator, RefusesGridsItCannotGrowIn) {
    world.WriteOneCellFoundry(AllOneCellMasks());
    for (const auto& [x, y, z] : {std::tuple{2, 5, 1}, std::tuple{5, 2, 1}, std::tuple{3, 3, 0},
                                  std::tuple{-4, 5, 1}}) {
        Load();
        config.x = x;
        config.y = y;
        config.z = z;
        LevelBuilder g(config);
        g.SetSeed(1);
        const Status started = g.Start();
        EXPECT_TRUE(started.Failed());
        EXPECT_NE(started.Text().find("cannot grow a layout in a " + std::to_string(x) + " x " +
                                      std::to_string(y) + " x " + std::to_string(z) + " grid"),
                  std::string::npos)
            << started.Text();
    }
}

}  // namespace

// The builder prints nothing: what a build tells (its steps, the lines the
// client printed, marked as relayed, and why it failed) goes to its sink in
// the order it came.
TEST_F(Generator, BuildTellsItsSinkAndPrintsNothing) {
    world.WriteOneCellFoundry(AllOneCellMasks());
    StandInRun run;
    run.say = "client says hello";
    run.complain = "warning: client warns";
    world.WriteSettings({{"client_path", world.WriteClient(3, false, run)}});
    Load();
    LevelBuilder g(config);
    g.SetSeed(4);
    ASSERT_TRUE(Succeeded(g.Start()));
    ASSERT_TRUE(Succeeded(g.Grow()));
    // As a level of a pack built beside others: the client's lines are read
    // and passed on, and so are kept.
    const std::string outer = platform::SetThreadMessagePrefix("lvl: ");
    const Status built = g.RunBuild();
    platform::SetThreadMessagePrefix(outer);
    // The failure is the reason told, the one the run's closing line gives.
    EXPECT_EQ(built.Text(), "the client failed with exit status 3; the compile tools were not run");
    EXPECT_EQ(messages.all, "");
    std::vector<std::string> told;
    for (const Diagnostics::Entry& e : g.diagnostics.Entries())
        told.push_back(std::string(e.relayed ? "relayed " : "") +
                       (e.kind == Diagnostics::Kind::Error     ? "error: "
                        : e.kind == Diagnostics::Kind::Warning ? "warning: "
                                                               : "") +
                       e.Text());
    std::vector<std::string> tail(told.end() - std::min<std::size_t>(told.size(), 4), told.end());
    // The client's two streams come through pipes of their own: either line may be first.
    if (tail.size() == 4 && tail[1] > tail[2]) std::swap(tail[1], tail[2]);
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "running the client " + config.client_path, "relayed client says hello",
                        "relayed warning: client warns",
                        "error: the client failed with exit status 3; the compile tools were not run"}))
        << ::testing::PrintToString(told);
}
