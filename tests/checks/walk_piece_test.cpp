// The walk of single pieces in the foundry check: doorways, open faces
// between cells and the player start joined both ways.
#include <gtest/gtest.h>

#include "tests/checks/walk_fixtures.h"
#include "tests/support/module_builder.h"
#include "tools/foundry/foundry_checker.h"
#include "tests/support/succeeded.h"

namespace {

using namespace walk_fixture;

// Runs the walk check on one piece and returns its problem texts in the order they were found,
// which lets the tests compare them by index. A problem that is not an error, such as a warning,
// fails the calling test as well.
std::vector<std::string> WalkErrors(const PrefabModule& module, const std::string& text) {
    MapGeometry map;
    EXPECT_TRUE(Succeeded(map.Parse(text, "piece.map")));
    FoundryChecker checker;
    checker.CheckWalk(module, map, "piece.map", FoundrySummary());
    std::vector<std::string> errors;
    for (const FoundryProblem& p : checker.problems) {
        EXPECT_TRUE(p.error) << p.text;
        errors.push_back(p.text);
    }
    return errors;
}

// Puts each error on its own line for the failure message when a count is wrong.
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// One cell with a doorway at each end of the x axis. The matching piece is HallPiece(256), and
// START stands at the middle of its floor plan.
const PrefabModule HALL = test_support::OneCell(1, OPEN_NEG_X | OPEN_POS_X);
const std::string START = Entity("info_player_start", {128, 128, 40});

// The baseline for the tests below: both doorways and the start reach one another, so the list is
// empty.
TEST(PieceWalk, HallWithTwoDoorwaysPasses) {
    EXPECT_EQ(WalkErrors(HALL, World(HallPiece(256)) + START), std::vector<std::string>{});
}

// The ledge top at 64 is 48 above the floor at 16. The start and the +x doorway are both on the
// low side and reach each other, so just the two pairs that involve the -x doorway are reported.
TEST(PieceWalk, LedgeOneCanDropFromButNotClimbIsOneWay) {
    // The -x half of the hall is a ledge 48 high, the -x doorway on it.
    const auto errors = WalkErrors(HALL, World(HallPiece(256) + Box(0, 16, 16, 128, 240, 64)) +
                                             Entity("info_player_start", {192, 128, 40}));
    ASSERT_EQ(errors.size(), 2u) << Joined(errors);
    EXPECT_EQ(errors[0],
              "piece.map: from the doorway of cell (0, 0, 0) toward -x the player reaches the "
              "doorway of cell (0, 0, 0) toward +x but cannot come back (a one-way drop: a "
              "player could be stranded)");
    EXPECT_NE(errors[1].find("reaches the info_player_start at (192 128 40) but cannot come back"),
              std::string::npos);
}

// The wall spans x 248 to 264, across the cell border at 256. START at x 128 stays joined to the
// -x doorway, which leaves three errors: the open face, the doorway pair, and the +x doorway with
// the start.
TEST(PieceWalk, WallAcrossTwoCellsBlocksTheirOpenFace) {
    const PrefabModule hall = test_support::Module(
        2, {{OPEN_NEG_X | OPEN_POS_X, {0, 0, 0}}, {OPEN_NEG_X | OPEN_POS_X, {1, 0, 0}}});
    const auto errors =
        WalkErrors(hall, World(HallPiece(512) + Box(248, 16, 16, 264, 240, 240)) + START);
    ASSERT_EQ(errors.size(), 3u) << Joined(errors);
    EXPECT_EQ(errors[0],
              "piece.map: cell (0, 0, 0): the open face between cells (0, 0, 0) and (1, 0, 0) is "
              "blocked by the piece's walls: the player's box (32 x 32 x 56 units) cannot pass it");
    EXPECT_NE(errors[1].find("cannot walk between the doorway of cell (0, 0, 0) toward -x and the "
                             "doorway of cell (1, 0, 0) toward +x (in neither direction)"),
              std::string::npos);
    EXPECT_NE(errors[2].find("toward +x and the info_player_start"), std::string::npos);
}

TEST(PieceWalk, DoorwayTheWallsCloseOrThatIsTooLowIsReported) {
    // The +x wall without its doorway; then with one only 24 high.
    const std::string closed = World(HallPiece(256) + Box(240, 64, 16, 256, 192, 144)) + START;
    // The lintel starts at z 40 over a floor at 16, which leaves the 24 units the message names.
    const std::string low = World(HallPiece(256) + Box(240, 64, 40, 256, 192, 144)) + START;
    for (const auto& [text, cause] :
         {std::pair{closed, std::string("is blocked by the piece's walls: the player's box (32 x 32 x 56 "
                                        "units) finds no floor to stand on in it")},
          std::pair{low, std::string("is too low: its opening is at most 24 units high, and the player's box "
                                     "(32 x 32 x 56 units) needs 56")}}) {
        const auto errors = WalkErrors(HALL, text);
        // A doorway that cannot be stood in is reported once, with its cause, and not a second
        // time as cut off from the other doorway or the start.
        ASSERT_EQ(errors.size(), 1u) << Joined(errors);
        EXPECT_EQ(errors[0], "piece.map: cell (0, 0, 0): the doorway of cell (0, 0, 0) toward +x " + cause);
    }
}

// The door fills the same box that closes the doorway in the test above. Because it belongs to a
// func_door and not to worldspawn, it must not count as a wall.
TEST(PieceWalk, DoorInTheDoorwayDoesNotBlock) {
    const std::string door = BrushEntity("func_door", Box(240, 64, 16, 256, 192, 144));
    EXPECT_EQ(WalkErrors(HALL, World(HallPiece(256)) + door + START), std::vector<std::string>{});
}

}  // namespace
