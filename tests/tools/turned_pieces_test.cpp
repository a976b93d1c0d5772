// Pieces that turn and mirror, from the piece author's side: rooms made with
// foundry new that declare their turns pass foundry check, grow closed
// levels that are sealed and walkable, and bad declarations are refused
// with the piece and the line.
#include <gtest/gtest.h>

#include "checks/compiler_verdict.h"
#include "checks/leak_checker.h"
#include "checks/walk_checker.h"
#include "checks/walk_layout.h"
#include "client/map_assembler.h"
#include "foundation/config.h"
#include "mapfile/map_geometry.h"
#include "platform/files.h"
#include "growth/layout_generator.h"
#include "tests/support/q2tool.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_messages.h"
#include "tools/foundry/foundry_tool.h"

namespace {

// Drives the foundry tool as a command line would: this helper puts the program name first, runs a
// fresh FoundryTool and returns its exit code. The first test makes five rooms, checks and loads
// them, then for three seeds grows a layout, assembles its map and hands that to the leak and walk
// checkers, and to q2tool where one is set up. The second feeds the tool pieces that cannot turn
// and expects a refusal from build or from a later check. WriteSummary has to run first in a
// directory, as it sets the cell size the commands work with.
int Foundry(const std::vector<std::string>& args) {
    std::vector<std::string> line = {"foundry"};
    line.insert(line.end(), args.begin(), args.end());
    FoundryTool tool;
    return tool.Run(line);
}

// Only x and y can be chosen, which is enough to make cells that are not square and so cannot take
// quarter turns.
void WriteSummary(const TempDir& dir, int qx = 256, int qy = 256) {
    dir.Write("summary.INI", "[general]\ngame_type=2\nquantum_unit_x=" + std::to_string(qx) +
                                 "\nquantum_unit_y=" + std::to_string(qy) +
                                 "\nquantum_unit_z=256\n");
}

TEST(TurnedPieces, FiveRoomsThatTurnGrowClosedSealedWalkableLevels) {
    TempDir dir;
    WriteSummary(dir);
    const std::string out = dir.Dir();
    const std::vector<std::vector<std::string>> rooms = {
        {"end", "+x", "4"},      {"corner", "+x,+y", "4"}, {"straight", "+x,-x", "4"},
        {"tee", "+x,+y,-x", "4"}, {"cross", "+x,-x,+y,-y", "1"},
    };
    {
        // The block ends this collector's life before the loop below makes its own.
        ToolMessages messages;
        for (const auto& r : rooms)
            ASSERT_EQ(Foundry({"new", "room", r[0], "--open", r[1], "--turns", r[2], "-o", out}), 0)
                << ToolMessages::Join(messages.errors);
        ASSERT_EQ(Foundry({"check", out, "--size", "6", "6", "1"}), 0)
            << ToolMessages::Join(messages.errors);
        EXPECT_TRUE(messages.warnings.empty()) << ToolMessages::Join(messages.warnings);
        // Four rooms with 4 turns add 3 copies each, which makes the 12. The cross, with 1 turn,
        // adds none.
        EXPECT_TRUE(ToolMessages::Has(messages.infos, ": 5 modules and 12 turned copies, 0 errors"))
            << ToolMessages::Join(messages.infos);
    }

    Config s;
    s.source_directory = out;
    ::Foundry foundry;
    std::string unread;
    ASSERT_TRUE(foundry.Load(out, s.QuantumUnits(), &unread)) << unread;
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        LayoutGenerator generator(foundry);
        // 0.6f widened to double is slightly more than 0.6, so a layout that reaches this target
        // also passes the comparison with 0.6 below.
        ASSERT_TRUE(generator.Start({{6, 6, 1}, static_cast<double>(0.6f), seed})) << generator.Error();
        ASSERT_TRUE(generator.GrowLayout()) << generator.Error();
        EXPECT_GE(generator.Fill(), 0.6);
        // The layout uses turned copies.
        std::size_t turned = 0;
        for (std::int32_t y = 0; y < 6; ++y)
            for (std::int32_t x = 0; x < 6; ++x) {
                const std::int32_t id = generator.layout.CellAt({x, y, 0}).module_id;
                // Turned copies carry ids above ID_STRIDE. The count goes by cell, so one copy
                // placed twice counts twice.
                turned += id > Orientation::ID_STRIDE ? 1 : 0;
            }
        EXPECT_GT(turned, 0u);

        ToolMessages quiet;
        MapAssembler assembler(s);
        // The layout refers to modules by id, so the assembler needs the same foundry the layout
        // was grown from.
        assembler.foundry = foundry;
        assembler.layout = generator.layout;
        std::string text;
        ASSERT_TRUE(assembler.BuildMap(text)) << ToolMessages::Join(quiet.errors);
        MapGeometry map;
        std::string why;
        // The level is parsed straight from the assembled text. No file is written until the
        // q2tool step.
        ASSERT_TRUE(map.Parse(text, "sample.map", &why)) << why;
        LeakResult leak;
        ASSERT_TRUE(LeakChecker().Check(map, leak, &why)) << why;
        EXPECT_FALSE(leak.leaked) << leak.entity << " at " << LeakChecker::Describe(leak.origin);
        // The order matters: Collect takes in the placed modules, Build prepares the checker,
        // Probes needs both, and Tally reads the finished walk before the unreached modules can be
        // counted.
        WalkLayout placed;
        placed.Collect(generator.layout, foundry, {256, 256, 256});
        WalkChecker walk;
        WalkResult result;
        Status status = walk.Build(map);
        // Runs only if Build succeeded, so the one assertion below reports whichever step failed
        // first.
        if (status) status = walk.CheckLevel(map, placed.Probes(walk), result);
        ASSERT_TRUE(status) << status.Text();
        placed.Tally(walk);
        EXPECT_EQ(placed.UnreachedModules(), 0u) << placed.Report().front();

        // Without a q2tool the seed is done here, with the built-in checks already made.
        if (test_support::Q2ToolPath().empty()) continue;
        // The compiler takes a path, so the text goes to disk, under a name of its own for each
        // seed.
        const std::string map_path = dir.Write("level" + std::to_string(seed) + ".map", text);
        CompilerVerdict compiler;
        ASSERT_TRUE(compiler.Run(test_support::Q2ToolPath(), map_path)) << compiler.error;
        EXPECT_TRUE(compiler.built) << compiler.Text();
        EXPECT_FALSE(compiler.leaked) << compiler.Text();
    }
}

TEST(TurnedPieces, WhatCannotTurnIsRefusedNamingThePieceAndTheLine) {
    // A piece with a brush entity no reflection knows.
    const std::string spinner =
        "{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"func_spinner\"\n"
        "{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) x 0 0 0 1 1\n}\n}\n";
    struct Case {
        int qy;
        std::string text;
        // What follows "error: " and the directory in the message, starting with the file name and
        // line.
        std::string error;
    };
    const std::string head = "id 3\nmap p.map\nextent 1 1 1\ncell 0 0 0 +x\n";
    const Case cases[] = {
        {256, head + "turns 3\n", "p.txt:5: 'turns' takes 2"},
        {128, head + "turns 4\n",
         "p.txt:5: turns 4 needs square cells, but the foundry's cells are 256 x 128 units"},
        {256, head + "\nmirror y\n",
         "p.txt:6: mirror y: p.map:4: the brush entity func_spinner cannot be reflected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        WriteSummary(dir, 256, c.qy);
        dir.Write("p.map", spinner);
        const std::string source = dir.Write("p.txt", c.text);
        ToolMessages messages;
        EXPECT_EQ(Foundry({"build", source}), 1);
        EXPECT_TRUE(ToolMessages::Has(messages.errors, "error: " + dir.Dir() + c.error))
            << ToolMessages::Join(messages.errors);
        // A refused build must leave no descriptor behind.
        EXPECT_FALSE(platform::FileExists(dir.Path("p.mmd")));
    }
    // Built anyway (the map changed after the build): foundry check says the same.
    TempDir dir;
    WriteSummary(dir);
    const std::string source = dir.Write("p.txt", head + "mirror x\n");
    ToolMessages messages;
    // p.map does not exist yet, so the build has no brush entity to object to and succeeds. The
    // map written next is first seen by check.
    ASSERT_EQ(Foundry({"build", source}), 0) << ToolMessages::Join(messages.errors);
    dir.Write("p.map", spinner);
    EXPECT_EQ(Foundry({"check", dir.Dir()}), 1);
    EXPECT_TRUE(ToolMessages::Has(messages.errors,
                                  "p.map:4: the brush entity func_spinner cannot be reflected"))
        << ToolMessages::Join(messages.errors);
    // The message also names the copy that failed, as the piece is sound in its original position.
    EXPECT_TRUE(ToolMessages::Has(messages.errors, "(in its copy mirror x)"))
        << ToolMessages::Join(messages.errors);
}

}  // namespace
