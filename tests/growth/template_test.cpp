// The template grid: the fit test, placement and the frontier, and the random
// draws over the grid.
#include "growth/template.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/random_generator.h"
#include "tests/support/module_builder.h"

namespace {

using test_support::Module;
using test_support::OneCell;

// Every marked position, z outermost.
std::vector<GridPos> Marked(const Template& t) {
    std::vector<GridPos> out;
    // x runs fastest, so expected lists are written row by row: (1,0,0), (0,1,0), (2,1,0), (1,2,0)
    // for the neighbours of (1,1,0).
    for (int z = 0; z < t.bounds.size.z; ++z)
        for (int y = 0; y < t.bounds.size.y; ++y)
            for (int x = 0; x < t.bounds.size.x; ++x)
                if (t.frontier.IsMarked({x, y, z})) out.push_back({x, y, z});
    return out;
}

// One module put down before the fit test, to give the candidate a neighbour or an obstacle.
struct Placement {
    GridPos origin;
    PrefabModule module;
};

// The modules in before are placed without a fit test of their own. Only the last origin and
// module are judged, against fits.
struct FitCase {
    const char* what;
    GridPos size;
    std::vector<Placement> before;
    GridPos origin;
    PrefabModule module;
    bool fits;
};

// Each case changes one condition where it can, so a failure points at the rule it is listed
// under. The positions are chosen to keep the other rules out of play.
TEST(TemplateFits, Table) {
    const PrefabModule all = OneCell(1, OPEN_ALL);
    const PrefabModule closed = OneCell(2, 0);
    const PrefabModule pos_x = OneCell(5, OPEN_POS_X), neg_x = OneCell(5, OPEN_NEG_X);
    const PrefabModule pos_y = OneCell(5, OPEN_POS_Y), neg_y = OneCell(5, OPEN_NEG_Y);
    // Opens outward at both ends and is closed in the middle. At (2,2,0) its second cell lies at
    // (3,2,0) and faces (4,2,0), which shows that the neighbours of later cells are tested too.
    const PrefabModule east_west = Module(3, {{OPEN_NEG_X, {0, 0, 0}}, {OPEN_POS_X, {1, 0, 0}}});
    const PrefabModule wide = Module(4, {{0, {0, 0, 0}}, {0, {1, 0, 0}}});
    // Its second cell lies at a negative offset, so an origin inside the grid does not prove that
    // the module is.
    const PrefabModule reach_back = Module(4, {{0, {0, 0, 0}}, {0, {-1, 0, 0}}});
    const PrefabModule tall = Module(4, {{0, {0, 0, 0}}, {0, {0, 0, 1}}});
    const PrefabModule no_cells = Module(7, {});
    // In the larger grid (2,2,0) has a neighbour inside on all four sides, so the cases for rules
    // 6 and 7 cannot fail on an outer face. The smaller grid has just one such position, its
    // centre.
    const GridPos s3{3, 3, 1}, s5{5, 5, 2};
    // clang-format off
    const FitCase cases[] = {
        // 1. the origin lies inside the grid
        {"origin below the grid", s5, {}, {-1, 2, 0}, closed, false},
        {"origin past the grid", s5, {}, {2, 2, 2}, closed, false},
        // 3. every cell lies inside the grid
        {"module reaching past the grid", s5, {}, {4, 2, 0}, wide, false},
        {"module reaching below the grid", s5, {}, {0, 2, 0}, reach_back, false},
        {"module reaching above the grid", s5, {}, {2, 2, 1}, tall, false},
        // 4. no cell is filled already
        {"cell already filled", s5, {{{2, 2, 0}, closed}}, {2, 2, 0}, closed, false},
        {"second cell already filled", s5, {{{3, 2, 0}, closed}}, {2, 2, 0}, wide, false},
        // 5. no opening in an outer face (the 3 x 3 x 1 cases)
        {"centre of 3x3x1", s3, {}, {1, 1, 0}, all, true},
        {"opening -x in the outer face", s3, {}, {0, 1, 0}, all, false},
        {"opening +x in the outer face", s3, {}, {2, 1, 0}, all, false},
        {"opening -y in the outer face", s3, {}, {1, 0, 0}, all, false},
        {"opening +y in the outer face", s3, {}, {1, 2, 0}, all, false},
        {"closed cell at a corner", s3, {}, {0, 0, 0}, closed, true},
        // 6. an opening toward a filled cell meets an opening there
        {"+x meets -x", s5, {{{3, 2, 0}, neg_x}}, {2, 2, 0}, pos_x, true},
        {"+x meets a wall", s5, {{{3, 2, 0}, closed}}, {2, 2, 0}, pos_x, false},
        {"-y meets a wall", s5, {{{2, 1, 0}, neg_y}}, {2, 2, 0}, neg_y, false},
        {"-y meets +y", s5, {{{2, 1, 0}, pos_y}}, {2, 2, 0}, neg_y, true},
        {"opening toward an empty cell", s5, {}, {2, 2, 0}, all, true},
        // 7. a filled neighbour's opening toward the candidate is answered
        {"neighbour +x unanswered", s5, {{{1, 2, 0}, pos_x}}, {2, 2, 0}, closed, false},
        {"neighbour -x unanswered", s5, {{{3, 2, 0}, neg_x}}, {2, 2, 0}, closed, false},
        {"neighbour +y unanswered", s5, {{{2, 1, 0}, pos_y}}, {2, 2, 0}, closed, false},
        {"neighbour -y unanswered", s5, {{{2, 3, 0}, neg_y}}, {2, 2, 0}, closed, false},
        {"both sides closed", s5, {{{1, 2, 0}, closed}}, {2, 2, 0}, closed, true},
        {"second cell faces a wall", s5, {{{4, 2, 0}, closed}}, {2, 2, 0}, east_west, false},
        {"second cell is answered", s5, {{{4, 2, 0}, neg_x}}, {2, 2, 0}, east_west, true},
        // faces in z are never tested
        {"above a filled cell", s5, {{{2, 2, 0}, all}}, {2, 2, 1}, closed, true},
        {"below a filled cell", s5, {{{2, 2, 1}, closed}}, {2, 2, 0}, all, true},
        // a module without cells fits anywhere inside
        {"empty cell list", s3, {{{1, 1, 0}, all}}, {1, 1, 0}, no_cells, true},
        {"empty cell list outside", s3, {}, {3, 1, 0}, no_cells, false},
    };
    // clang-format on
    for (const FitCase& c : cases) {
        // A new grid for each case, so no placement carries over to the next.
        Template t;
        t.Init(c.size);
        for (const Placement& p : c.before) t.Place(p.origin, p.module);
        // Taken after the setup and before the fit test, to compare with the state the test
        // leaves.
        const std::int32_t filled = t.FilledCount();
        const std::vector<GridPos> marks = Marked(t);
        EXPECT_EQ(t.Fits(c.origin, c.module), c.fits) << c.what;
        EXPECT_EQ(t.FilledCount(), filled) << c.what;  // the test changes nothing
        EXPECT_EQ(Marked(t), marks) << c.what;
    }
}

TEST(TemplatePlace, OneCellInTheCentreOf3x3x1) {
    Template t;
    t.Init({3, 3, 1});
    t.Place({1, 1, 0}, OneCell(42, OPEN_ALL));
    EXPECT_EQ(t.FilledCount(), 1);
    const Cell& c = t.CellAt({1, 1, 0});
    EXPECT_EQ(c.module_id, 42);
    EXPECT_EQ(c.filled, 1);
    EXPECT_EQ(c.openings, OPEN_ALL);
    EXPECT_EQ(c.pos, (GridPos{1, 1, 0}));
    // Each opening marks the empty cell it leads to. The filled cell itself is not marked.
    EXPECT_EQ(Marked(t), (std::vector<GridPos>{{1, 0, 0}, {0, 1, 0}, {2, 1, 0}, {1, 2, 0}}));
    EXPECT_TRUE(t.frontier.AnyMarked());
    // The untouched cells stay empty records.
    EXPECT_EQ(t.CellAt({0, 0, 0}), Cell{});
}

TEST(TemplatePlace, SideBySideLeavesNoMarkBetween) {
    Template t;
    t.Init({4, 3, 1});
    // The +x opening leads to where the second module goes, and the +y opening leads to a cell
    // that stays empty.
    const PrefabModule west = OneCell(1, OPEN_POS_X | OPEN_POS_Y);
    const PrefabModule east = OneCell(2, OPEN_NEG_X);
    ASSERT_TRUE(t.Fits({1, 1, 0}, west));
    t.Place({1, 1, 0}, west);
    EXPECT_EQ(Marked(t), (std::vector<GridPos>{{2, 1, 0}, {1, 2, 0}}));
    ASSERT_TRUE(t.Fits({2, 1, 0}, east));
    t.Place({2, 1, 0}, east);
    // Filling (2,1,0) clears its mark, and the new module's -x opening leads to a filled cell, so
    // it adds none. Only the mark from the first module's +y opening remains.
    EXPECT_EQ(Marked(t), (std::vector<GridPos>{{1, 2, 0}}));
    EXPECT_EQ(t.FilledCount(), 2);
}

TEST(TemplatePlace, MultiCellModule) {
    Template t;
    t.Init({4, 3, 2});
    // Cells in an order where the second cell was marked by the first.
    const PrefabModule m =
        Module(9, {{OPEN_POS_X, {0, 0, 0}}, {OPEN_NEG_X | OPEN_POS_Y, {1, 0, 0}}, {0, {1, 0, 1}}});
    // The cells land at (1,0,0), (2,0,0) and (2,0,1). The first cell's +x opening leads to the
    // second, which the module fills itself, so the only mark left is (2,1,0), from the second
    // cell's +y opening.
    t.Place({1, 0, 0}, m);
    EXPECT_EQ(t.FilledCount(), 3);
    EXPECT_EQ(t.CellAt({1, 0, 0}).module_id, 9);
    // Only the cell at the origin carries the id. The others are filled but hold 0, so a module's
    // id is found once in the grid.
    EXPECT_EQ(t.CellAt({2, 0, 0}).module_id, 0);
    EXPECT_EQ(t.CellAt({2, 0, 1}).pos, (GridPos{2, 0, 1}));
    EXPECT_EQ(t.CellAt({2, 0, 1}).filled, 1);
    EXPECT_EQ(Marked(t), (std::vector<GridPos>{{2, 1, 0}}));
}

TEST(TemplatePlace, ModuleWithoutOriginCellCarriesNoIdentifier) {
    Template t;
    t.Init({3, 3, 1});
    // The single cell lies at offset (1,1,0), so the origin stays empty and no cell receives the
    // id 5.
    t.Place({0, 0, 0}, Module(5, {{0, {1, 1, 0}}}));
    EXPECT_EQ(t.FilledCount(), 1);
    EXPECT_EQ(t.CellAt({1, 1, 0}).module_id, 0);
    EXPECT_EQ(t.CellAt({1, 1, 0}).filled, 1);

    t.Init({3, 3, 1});
    t.Place({1, 1, 0}, Module(6, {}));  // no cells: nothing changes
    EXPECT_EQ(t.FilledCount(), 0);
    EXPECT_TRUE(Marked(t).empty());
}

TEST(TemplatePlace, NeverWritesOutsideTheGrid) {
    // What a template file can ask for: a module reaching past the grid, with
    // openings into the outer faces. Cells outside are skipped.
    Template t;
    t.Init({2, 2, 1});
    const PrefabModule wide = Module(3, {{OPEN_ALL, {0, 0, 0}},
                                         {OPEN_ALL, {1, 0, 0}},
                                         {OPEN_ALL, {2, 0, 0}},
                                         {OPEN_ALL, {0, 0, 1}},
                                         {OPEN_ALL, {-5, 0, 0}}});
    // From (1,1,0) the offsets lead to (2,1,0), (3,1,0), (1,1,1) and (-4,1,0), all outside. Only
    // the origin cell is written.
    t.Place({1, 1, 0}, wide);
    EXPECT_EQ(t.FilledCount(), 1);
    EXPECT_EQ(t.CellAt({1, 1, 0}).module_id, 3);
    // The +x and +y openings point out of the grid and leave no mark. Only -y and -x lead to cells
    // that exist.
    EXPECT_EQ(Marked(t), (std::vector<GridPos>{{1, 0, 0}, {0, 1, 0}}));
    // Both inward openings lead to cells that are marked already, and the two others point
    // outside.
    t.Place({0, 0, 0}, OneCell(4, OPEN_ALL));
    EXPECT_EQ(t.FilledCount(), 2);
}

TEST(TemplateInit, ClearsCellsAndMarks) {
    Template t;
    t.Init({3, 3, 1});
    t.Place({1, 1, 0}, OneCell(1, OPEN_ALL));
    // Changes the size on every axis, so bounds kept from the first Init would show.
    t.Init({4, 2, 2});
    EXPECT_EQ(t.FilledCount(), 0);
    EXPECT_FALSE(t.frontier.AnyMarked());
    EXPECT_TRUE(Marked(t).empty());
    EXPECT_EQ(t.bounds.size, (GridPos{4, 2, 2}));
    EXPECT_EQ(t.bounds.low, (GridPos{0, 0, 0}));
    // The high corner is the last valid position, not one past it: size 4 gives 3.
    EXPECT_EQ(t.bounds.high, (GridPos{3, 1, 1}));
    // The frontier keeps bounds of its own, which Init has to update together with the template's.
    EXPECT_EQ(t.frontier.bounds.high, (GridPos{3, 1, 1}));
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            for (int z = 0; z < 2; ++z) EXPECT_EQ(t.CellAt({x, y, z}), Cell{});
    EXPECT_TRUE(t.Fits({1, 0, 0}, OneCell(1, 0)));
}

TEST(TemplateInit, NegativeSizeGivesAnEmptyGrid) {
    Template t;
    // One negative axis is enough to empty the grid, even though the two others are positive. The
    // origin is then outside as well, so Fits refuses it.
    t.Init({-3, 4, 2});
    EXPECT_EQ(t.FilledCount(), 0);
    EXPECT_FALSE(t.Contains({0, 0, 0}));
    EXPECT_FALSE(t.frontier.AnyMarked());
    EXPECT_FALSE(t.Fits({0, 0, 0}, OneCell(1, 0)));
}

TEST(FrontierGrid, RandomPositionStaysInsideAndCoversEachAxis) {
    FrontierGrid f;
    f.Init({3, 1, 2});
    platform::RandomGenerator random(7);
    std::set<int> xs, zs;
    // With three values at most on an axis, 300 draws leave practically no chance of missing one.
    for (int i = 0; i < 300; ++i) {
        const GridPos p = f.RandomPosition(random);
        ASSERT_GE(p.x, 0);
        ASSERT_LE(p.x, 2);
        ASSERT_EQ(p.y, 0) << "axis of size 1";
        ASSERT_GE(p.z, 0);
        ASSERT_LE(p.z, 1);
        xs.insert(p.x);
        zs.insert(p.z);
    }
    EXPECT_EQ(xs.size(), 3u);
    EXPECT_EQ(zs.size(), 2u);
}

TEST(FrontierGrid, DrawsXThenYThenZ) {
    FrontierGrid f;
    f.Init({10, 10, 2});
    platform::RandomGenerator random(1);  // draws 41, 18467, 6334
    // On sizes 10, 10 and 2 the draws give 41 * 10 / 32768 = 0.01, 18467 * 10 / 32768 = 5.6 and
    // 6334 * 2 / 32768 = 0.4, cut to 0, 5 and 0. Taking the axes in another order would change x
    // or y.
    EXPECT_EQ(f.RandomPosition(random), (GridPos{0, 5, 0}));
    // Draw 32767 maps onto size - 1 for sizes below 515.
    for (int size : {1, 3, 10, 514}) {
        f.Init({size, 1, 1});
        // The cast drops the fraction, so the largest draw must land just below size. Reaching
        // size itself would give a position outside the grid.
        EXPECT_EQ(static_cast<int>(32767.0 * static_cast<double>(f.scale[0])), size - 1) << size;
    }
}

TEST(FrontierGrid, RandomMarkedPositionFindsTheMark) {
    FrontierGrid f;
    f.Init({5, 4, 2});
    f.Mark({3, 2, 1});
    f.Mark({0, 0, 0});
    // A mark set and removed again must not be drawn. The one that remains is not (0,0,0), so it
    // cannot be confused with the answer for an empty frontier.
    f.Unmark({0, 0, 0});
    platform::RandomGenerator random(3);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f.RandomMarkedPosition(random), (GridPos{3, 2, 1}));
    f.Unmark({3, 2, 1});
    EXPECT_FALSE(f.AnyMarked());
}

// The list of marked positions follows any order of marks and unmarks, and
// the draw picks every marked cell alike and no other.
TEST(FrontierGrid, MarkedSetFollowsMarksAndDrawsEachMarkAlike) {
    FrontierGrid f;
    f.Init({6, 5, 2});
    // The reference model. Inserting a member again or erasing an absent one leaves a set as it
    // is, and the frontier's count must behave the same way.
    std::set<std::tuple<int, int, int>> expected;
    std::uint32_t lcg = 12345;  // independent of the generator under test
    for (int step = 0; step < 2000; ++step) {
        // Unsigned arithmetic wraps, which this generator depends on.
        lcg = lcg * 1103515245u + 12345u;
        // Uses the higher bits, since the low bits of such a generator repeat after short periods.
        // After the shift the value fits a positive int, so the remainder is never negative.
        const GridPos p{static_cast<int>(lcg >> 8) % 6, static_cast<int>(lcg >> 12) % 5,
                        static_cast<int>(lcg >> 16) % 2};
        // Roughly one step in three removes a mark, so the set keeps changing while the grid
        // fills.
        if ((lcg >> 20) % 3 == 0) {
            f.Unmark(p);
            expected.erase({p.x, p.y, p.z});
        } else {
            f.Mark(p);
            expected.insert({p.x, p.y, p.z});
        }
        ASSERT_EQ(f.MarkedCount(), expected.size()) << "step " << step;
        ASSERT_EQ(f.AnyMarked(), !expected.empty());
    }
    // Leaves at most 15 of the 60 cells marked. The removals come in grid order, unrelated to the
    // order in which the marks were set.
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 5; ++y)
            for (int z = 0; z < 2; ++z)
                if ((x + y + z) % 4 != 0) {
                    f.Unmark({x, y, z});
                    expected.erase({x, y, z});
                }
    // With no marks left there would be no draws, and the checks below would pass without testing
    // anything.
    ASSERT_GE(expected.size(), 3u);
    std::map<std::tuple<int, int, int>, int> hits;
    platform::RandomGenerator random(5);
    // Gives each marked cell 1000 hits on average. The spread of a fair draw is then below 32, so
    // the margin of 150 is wide.
    const int draws = 1000 * static_cast<int>(expected.size());
    for (int i = 0; i < draws; ++i) {
        const GridPos p = f.RandomMarkedPosition(random);
        ASSERT_TRUE(f.IsMarked(p));
        ++hits[{p.x, p.y, p.z}];
    }
    // Every draw was checked to hit a mark, so equal counts mean that each marked cell was drawn
    // at least once.
    EXPECT_EQ(hits.size(), expected.size());
    for (const auto& [cell, n] : hits) EXPECT_NEAR(n, 1000, 150);
}

// Counts beyond one 15-bit draw are reached too, and nothing at or past the count.
TEST(FrontierGrid, RandomIndexCoversCountsBeyondOneDraw) {
    platform::RandomGenerator random(9);
    // One draw has 32768 values, so 32769 is the first count that needs more than one. The last
    // count does not fit a signed 32-bit number.
    for (std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{32768},
                              std::size_t{32769}, std::size_t{100000}, std::size_t{1} << 31}) {
        std::size_t highest = 0;
        std::size_t in_top_half = 0;
        for (int i = 0; i < 4000; ++i) {
            const std::size_t v = FrontierGrid::RandomIndex(count, random);
            ASSERT_LT(v, count);
            highest = std::max(highest, v);
            if (v >= count / 2) ++in_top_half;
        }
        // With a count of 1 each index is 0, and 0 >= 1 / 2 holds for it in integers, so the half
        // test would count all 4000.
        if (count > 1) {
            // The top hundredth must be reached: at least 98999 for 100000, and 1 for a count of
            // 2. In 4000 even draws a miss is practically impossible.
            EXPECT_GE(highest, count - count / 100 - 1) << count;
            EXPECT_NEAR(static_cast<double>(in_top_half), 2000.0, 200.0) << count;
        }
    }
    FrontierGrid empty;
    empty.Init({3, 3, 1});
    // This is also a valid position, so a caller needs AnyMarked to tell it from a real mark.
    EXPECT_EQ(empty.RandomMarkedPosition(random), (GridPos{0, 0, 0})) << "no mark: no endless draw";
}

}  // namespace
