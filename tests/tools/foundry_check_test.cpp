// foundry check on small foundries written by the tests, each broken in one way.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "foundation/descriptor_writer.h"
#include "tests/support/box_brush.h"
#include "tests/support/platform_skip.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_messages.h"
#include "tools/foundry/foundry_checker.h"
#include "tools/foundry/foundry_tool.h"
#include "tools/foundry/module_text.h"

namespace {

// Gives the foundry cells 256 units long on every axis. The coordinates written by hand below rest
// on that: cell (1, 0, 0) spans x 256 to 512, so a module two cells long along x needs a floor up
// to 512.
const char* const SUMMARY =
    "[general]\ndescription=test\ngen_class_name=Generic\ngame_type=2\n"
    "quantum_unit_x=256\nquantum_unit_y=256\nquantum_unit_z=256\n";

std::string Box(int x0, int y0, int z0, int x1, int y1, int z1) {
    return test_support::BoxBrush(x0, y0, z0, x1, y1, z1);
}

// The origin is passed on as text, not as three numbers, which lets a case write a value such as
// 1e300 that no real map would hold.
std::string Entity(const std::string& classname, const std::string& origin) {
    return test_support::PointEntity(classname, origin);
}

std::string Map(const std::string& brushes, const std::string& entities) {
    return test_support::WorldMap(brushes, entities);
}

// The ceiling over a floor of length along x, with its sides left open.
std::string Ceiling(int length = 256) { return Box(0, 0, 240, length, 256, 256); }

// Solid walls on the closed sides of a room of length along x, 16 thick.
std::string Walls(int length, bool nx, bool px, bool ny, bool py) {
    std::string walls;
    // The walls fill z 16 to 240, exactly the space between the floor's top and the ceiling's
    // underside, so no slit is left. The y walls run the whole length and overlap the x walls in
    // the corners.
    if (ny) walls += Box(0, 0, 16, length, 16, 240);
    if (py) walls += Box(0, 240, 16, length, 256, 240);
    if (nx) walls += Box(0, 0, 16, 16, 256, 240);
    // Measured back from the far end: for a length of 512 this wall spans x 496 to 512, inside the
    // last cell.
    if (px) walls += Box(length - 16, 0, 16, length, 256, 240);
    return walls;
}

// The map of a one-cell room open on every side: a floor, a ceiling, a
// player start and a light.
std::string RoomMap() {
    // The start at z 48 and the light at z 200 both lie in the open space between 16 and 240. The
    // map has no walls, so it matches a descriptor that lists all four sides.
    return Map(Box(0, 0, 0, 256, 256, 16) + Ceiling(),
               Entity("info_player_start", "128 128 48") + Entity("light", "128 128 200"));
}

// The map of a one-cell end room: solid walls but on the open side.
std::string EndMap(std::uint16_t open) {
    // A wall is built for each side that differs from the open one, so open must be exactly one
    // side. Two sides combined would equal none of the four and give a closed box.
    return Map(Box(0, 0, 0, 256, 256, 16) + Ceiling() +
                   Walls(256, open != OPEN_NEG_X, open != OPEN_POS_X, open != OPEN_NEG_Y,
                         open != OPEN_POS_Y),
               Entity("info_player_start", "128 128 48") + Entity("light", "128 128 200"));
}

// A room open on every side, a hall along x, and an end room for each side,
// so that every doorway can be closed.
class Foundry {
   public:
    // The members exist before this body runs, so dir can be used although it is declared last.
    // The files written here make a foundry without errors, and a test then rewrites or removes
    // what it wants broken.
    Foundry() {
        for (const auto& [name, side] : END_ROOMS) {
            // The side's bit is added to 10, so the four identifiers differ from one another and
            // from 1 and 2. The cases below are free to use 3.
            Descriptor(std::string(name) + ".mmd",
                       "id " + std::to_string(10 + side) + "\nmap " + name +
                           ".map\nextent 1 1 1\ncell 0 0 0 " + ModuleText::OpeningsText(side) +
                           "\n");
            dir.Write(std::string(name) + ".map", EndMap(side));
        }
        dir.Write("summary.INI", SUMMARY);
        // Open on all four sides, as its map without walls is. If the two disagreed, the unbroken
        // foundry would already have errors.
        Descriptor("a.mmd", "id 1\nmap a.map\nextent 1 1 1\ncell 0 0 0 +x -x +y -y\n");
        dir.Write("a.map", RoomMap());
        // Cell 0 opens -x to the outside and +x toward cell 1, and cell 1 answers with -x. Only
        // the two ends are doorways of the piece, which is why the map has walls along y alone.
        Descriptor("b.mmd", "id 2\nmap b.map\nextent 2 1 1\ncell 0 0 0 -x +x\ncell 1 0 0 +x -x\n");
        dir.Write("b.map", Map(Box(0, 0, 0, 512, 256, 16) + Ceiling(512) +
                                   Walls(512, false, false, true, true),
                               Entity("info_player_start", "128 128 48")));
    }

    // Each room's only doorway is on the side given here. The constructor and RemoveEndRooms both
    // walk this table, so a room added here is written and removed alike.
    static constexpr std::pair<const char*, std::uint16_t> END_ROOMS[] = {
        {"end_e", OPEN_POS_X}, {"end_w", OPEN_NEG_X}, {"end_n", OPEN_POS_Y}, {"end_s", OPEN_NEG_Y}};

    // Removes the descriptors and leaves the maps and the summary. That is enough to take the
    // pieces out, since the checker finds its modules by their *.mmd files.
    void RemoveEndRooms() {
        for (const auto& [name, side] : END_ROOMS) std::remove(Path(name, ".mmd").c_str());
    }
    std::string Path(const char* name, const char* ext) { return dir.Path(std::string(name) + ext); }

    // Writes a descriptor from its text form.
    void Descriptor(const std::string& name, const std::string& text) {
        // Goes through the module in memory, so the text must parse even when it describes a
        // broken module: an identifier of 0 or a repeated cell has to reach the file for the
        // checker to find it. Writing a name that exists already, such as a.mmd, replaces that
        // piece.
        PrefabModule m;
        const std::vector<Status> errors = ModuleText::Parse(text, name, m);
        // The message is evaluated only when the assertion fails, so front() is not reached on an
        // empty list. Fatal assertions need a function returning void, which is why they stand
        // here and not in the constructor.
        ASSERT_TRUE(errors.empty()) << errors.front().Text();
        DescriptorWriter writer;
        ASSERT_TRUE(writer.Write(dir.Path(name), m));
    }

    // Public because the cases write into it directly. Dir() ends with a separator, so a file name
    // can be appended as it is.
    TempDir dir;
};

// Used as the failure text of the tests and also searched by some of them. It keeps the checker's
// order, one problem to a line.
std::string Describe(const std::vector<FoundryProblem>& problems) {
    std::string out;
    for (const FoundryProblem& p : problems)
        out += (p.error ? "error: " : "warning: ") + p.text + "\n";
    return out;
}

// Counts the errors when error is true and the warnings when it is false; the comparison adds 1 or
// 0.
std::size_t Count(const std::vector<FoundryProblem>& problems, bool error) {
    std::size_t n = 0;
    for (const FoundryProblem& p : problems) n += p.error == error;
    return n;
}

TEST(FoundryCheck, TheSmallFoundryHasNoErrors) {
    Foundry f;
    FoundryChecker checker;
    // Check gives true although two warnings follow below: only errors make a foundry fail.
    EXPECT_TRUE(checker.Check(f.dir.Dir())) << Describe(checker.problems);
    // The four end rooms, a and b.
    EXPECT_EQ(checker.modules_checked, 6u);
    // Only the closure warning (10 combinations lack a one-cell module) and
    // the storeys warning: no piece climbs to the grid's second storey.
    ASSERT_EQ(checker.problems.size(), 2u) << Describe(checker.problems);
    // The order matters here: the storeys warning comes first and the closure warning second.
    EXPECT_FALSE(checker.problems[0].error);
    EXPECT_NE(checker.problems[0].text.find("no piece joins storeys"), std::string::npos)
        << checker.problems[0].text;
    EXPECT_FALSE(checker.problems[1].error);
    // Four sides give 15 combinations with at least one opening. The end rooms cover the four
    // single sides and a covers all four together, which leaves 10. The module b does not count,
    // as it has two cells.
    EXPECT_NE(checker.problems[1].text.find("10 of 15 combinations"), std::string::npos);
    EXPECT_NE(checker.problems[1].text.find(": +x -x, +x +y, -x +y,"), std::string::npos)
        << checker.problems[1].text;
}

// Each row breaks a fresh foundry, runs the checker and looks for one problem of the right kind
// whose text begins as the row says. The number of errors is limited as well, so a check that
// fires on unrelated pieces makes the test fail.
TEST(FoundryCheck, ReportsEachBrokenFoundry) {
    struct Case {
        const char* what;
        // Gets the foundry after it has been written in full, so a row states only what differs
        // from the sound one.
        std::function<void(Foundry&)> breakit;
        // Decides two things: the kind of problem looked for, and whether Check must fail.
        bool error;
        std::string message;  // after the foundry directory
    };
    const Case cases[] = {
        {"wrong magic", [](Foundry& f) { f.dir.Write("c.mmd", "not a descriptor"); }, true,
         "c.mmd: not a prefab descriptor (wrong magic at offset 0); server and client stop"},
        {"truncated descriptor",
         [](Foundry& f) { f.dir.Write("c.mmd", f.dir.Read("a.mmd").substr(0, 60)); }, true,
         "c.mmd: file ends early"},
        {"identifier 0",
         [](Foundry& f) {
             f.Descriptor("c.mmd", "id 0\nmap a.map\nextent 1 1 1\ncell 0 0 0 +x\n");
         },
         true, "c.mmd: module identifier is 0"},
        {"identifier used twice",
         [](Foundry& f) {
             // Identifier 2 belongs to b. The message is filed under c.mmd and names b.mmd as the
             // other user.
             f.Descriptor("c.mmd", "id 2\nmap a.map\nextent 1 1 1\ncell 0 0 0 +x\n");
         },
         true, "c.mmd: identifier 2 is also used by b.mmd"},
        {"map missing",
         [](Foundry& f) {
             f.Descriptor("c.mmd", "id 3\nmap none.map\nextent 1 1 1\ncell 0 0 0 +x\n");
         },
         true, "c.mmd: map file none.map is missing"},
        {"map named in another case",
         [](Foundry& f) {
             // Fits a.map only where the file system ignores case, so this row is skipped on
             // Windows along with the summary row that renames the file.
             f.Descriptor("c.mmd", "id 3\nmap A.MAP\nextent 1 1 1\ncell 0 0 0 +x\n");
         },
         true, "c.mmd: map file A.MAP is missing (there is a.map; names are case-sensitive)"},
        {"unsafe map name",
         [](Foundry& f) {
             // Fills the module directly, so the name with the \"..\" part reaches the file
             // without passing through ModuleText::Parse.
             PrefabModule m;
             m.id = 3;
             m.map_name = "../a.map";
             m.extent = {1, 1, 1};
             m.cells = {{OPEN_POS_X, {0, 0, 0}, 0, 0}};
             DescriptorWriter writer;
             writer.Write(f.dir.Path("c.mmd"), m);
         },
         true, "c.mmd: map file name has a \"..\" part"},
        {"no origin cell",
         [](Foundry& f) {
             // The cell lies within the extent of 2 x 1 x 1, so the missing origin is the only
             // thing wrong with the cells.
             f.Descriptor("c.mmd", "id 3\nmap a.map\nextent 2 1 1\ncell 1 0 0 +x\n");
         },
         true, "c.mmd: no cell at offset (0, 0, 0)"},
        {"cell outside the extent",
         [](Foundry& f) {
             f.Descriptor("c.mmd", "id 3\nmap a.map\nextent 1 1 1\ncell 0 0 0 +x\ncell 0 0 1\n");
         },
         true, "c.mmd: cell (0, 0, 1) lies outside the extent 1 x 1 x 1"},
        {"extent of 0",
         [](Foundry& f) {
             f.Descriptor("c.mmd", "id 3\nmap a.map\nextent 1 0 1\ncell 0 0 0 +x\n");
         },
         true, "c.mmd: extent 1 0 1 must be at least 1 on every axis"},
        // Cells at the ends of the int32 range overflowed the checker's arithmetic.
        {"cells at the ends of the int range",
         [](Foundry& f) {
             // The openings point past the ends of the range: the neighbour toward +x of
             // 2147483647 and the one toward -x of -2147483648 have no int32 value. Adding or
             // subtracting 1 there would be signed overflow, which is undefined behaviour.
             f.Descriptor("c.mmd", "id 3\nmap a.map\nextent 1 1 1\ncell 0 0 0 +x\n"
                                   "cell 2147483647 2147483647 2147483647 +x +y\n"
                                   "cell -2147483648 -2147483648 -2147483648 -x -y\n");
         },
         true, "c.mmd: cell (2147483647, 2147483647, 2147483647) lies outside the extent"},
        {"cell repeated",
         [](Foundry& f) {
             // The second entry has other openings than the first. A cell counts as repeated by
             // its offset alone.
             f.Descriptor("c.mmd", "id 3\nmap a.map\nextent 1 1 1\ncell 0 0 0 +x\ncell 0 0 0\n");
         },
         true, "c.mmd: cell (0, 0, 0) is listed twice"},
        {"internal face open on one side",
         [](Foundry& f) {
             // Takes +x from cell 0 and leaves cell 1 its -x, so the face between them is open
             // from one side only.
             f.Descriptor("b.mmd",
                          "id 2\nmap b.map\nextent 2 1 1\ncell 0 0 0 -x\ncell 1 0 0 +x -x\n");
         },
         true,
         "b.mmd: cells (1, 0, 0) and (0, 0, 0) face each other, but only (1, 0, 0) is "
         "open (-x); open both sides or neither"},
        {"summary missing", [](Foundry& f) { std::remove(f.dir.Path("summary.INI").c_str()); },
         false,
         "summary.INI: missing; the server will write the default one (quantum_unit_x, "
         "quantum_unit_y and quantum_unit_z 256, 256 and 256, game_type 2"},
        {"summary named in another case",
         [](Foundry& f) {
             std::rename(f.dir.Path("summary.INI").c_str(), f.dir.Path("Summary.ini").c_str());
         },
         true, "summary.INI: missing (there is Summary.ini; the name must be summary.INI)"},
        {"quantum unit 0",
         [](Foundry& f) {
             // The y unit is left out, not written as 0. A missing number reads as 0, and the
             // message has to cover both.
             f.dir.Write("summary.INI", "[general]\nquantum_unit_x=256\nquantum_unit_z=256\n");
         },
         true, "summary.INI: quantum_unit_y is 0 (missing, or not a number)"},
        {"negative quantum unit",
         [](Foundry& f) {
             f.dir.Write("summary.INI",
                         "[general]\nquantum_unit_x=256\nquantum_unit_y=256\nquantum_unit_z=-1\n");
         },
         true, "summary.INI: quantum_unit_z is -1; the size of a cell must be positive"},
        {"map that does not parse",
         [](Foundry& f) {
             f.dir.Write("a.map", "{\n\"classname\" \"worldspawn\"\n{\n( 0 0 0 ) x\n");
         },
         true, "a.map:4: expected '(' to open a plane point, found 'x'"},
        {"no world entity",
         [](Foundry& f) { f.dir.Write("a.map", Entity("info_player_start", "128 128 48")); }, true,
         "a.map: no world entity (\"classname\" \"worldspawn\")"},
        {"world entity in capitals",
         [](Foundry& f) {
             f.dir.Write("a.map", "{\n\"classname\" \"WorldSpawn\"\n}\n" +
                                      Entity("info_player_start", "128 128 48"));
         },
         true,
         "a.map: no world entity (\"classname\" \"worldspawn\") (the entity on line 1 says "
         "\"WorldSpawn\"; it must be lower case)"},
        {"brush outside the module",
         [](Foundry& f) {
             f.dir.Write("a.map", Map(Box(0, 0, 0, 256, 256, 16) + Box(240, 0, 0, 272, 256, 16),
                                      Entity("info_player_start", "128 128 48")));
         },
         true,
         "a.map:11: brush from (240 0 0) to (272 256 16) reaches outside the module, whose "
         "cells span (0 0 0) to (256 256 256)"},
        {"brush below the module",
         [](Foundry& f) {
             f.dir.Write("a.map", Map(Box(0, 0, -16, 256, 256, 0),
                                      Entity("info_player_start", "128 128 48")));
         },
         true, "a.map:3: brush from (0 0 -16) to (256 256 0) reaches outside the module"},
        {"brush into a cell the module lacks",
         [](Foundry& f) {
             // An L of three cells in an extent of 2 x 2 x 1. The floor below covers the full 512
             // x 512, so it stays within the extent but enters the missing cell (1, 1, 0). A check
             // against the bounding box alone would let it pass.
             f.Descriptor("c.mmd",
                          "id 3\nmap c.map\nextent 2 2 1\ncell 0 0 0 +x +y\ncell 1 0 0 -x\n"
                          "cell 0 1 0 -y\n");
             f.dir.Write("c.map", Map(Box(0, 0, 0, 512, 512, 16),
                                      Entity("info_player_start", "128 128 48")));
         },
         true,
         "c.map:3: brush from (0 0 0) to (512 512 16) reaches into cell (1, 1, 0), which "
         "the module does not occupy"},
        {"brush wound inside out",
         [](Foundry& f) {
             std::string box = Box(0, 0, 0, 256, 256, 16);
             // Swapping two of a plane's three points turns its normal round, so the brush no
             // longer encloses a volume. The 19 is the length of the text searched for. If the
             // brush text were written differently, find would give npos and replace would throw.
             box.replace(box.find("( 0 1 0 ) ( 0 0 1 )"), 19, "( 0 0 1 ) ( 0 1 0 )");
             f.dir.Write("a.map", Map(box, Entity("info_player_start", "128 128 48")));
         },
         true, "a.map:3: the brush is open"},
        {"no player start",
         [](Foundry& f) {
             f.dir.Write("a.map",
                         Map(Box(0, 0, 0, 256, 256, 16) + Ceiling(), Entity("light", "1 1 100")));
         },
         false, "a.map: no info_player_start"},
        {"player start in a wall",
         [](Foundry& f) {
             // The origin itself is outside the pillar, since x 24 is less than 32. The player's
             // box around it spans x 8 to 40 and y 16 to 48, and overlaps the pillar in x 32 to 40
             // and y 40 to 48. Testing the origin alone would miss this.
             f.dir.Write("a.map", Map(Box(0, 0, 0, 256, 256, 16) + Box(32, 40, 16, 48, 64, 240) +
                                          Ceiling(),
                                      Entity("info_player_start", "24 32 48")));
         },
         false,
         "a.map:28: info_player_start at (24 32 48): the player's box (32 x 32 x 56 "
         "units) overlaps the brush on line 11"},
        {"light inside a brush",
         [](Foundry& f) {
             // At z 8 the light is inside the floor, which fills z 0 to 16.
             f.dir.Write("a.map", Map(Box(0, 0, 0, 256, 256, 16) + Ceiling(),
                                      Entity("info_player_start", "128 128 48") +
                                          Entity("light", "128 128 8")));
         },
         false, "a.map:24: light at (128 128 8) lies inside the brush on line 3"},
        {"light outside the module",
         [](Foundry& f) {
             f.dir.Write("a.map", Map(Box(0, 0, 0, 256, 256, 16) + Ceiling(),
                                      Entity("info_player_start", "128 128 48") +
                                          Entity("light", "300 128 100")));
         },
         false, "a.map:24: light at (300 128 100) lies outside the module"},
        {"origin out of any range",
         [](Foundry& f) {
             // 1e300 is a finite double, so it parses, but it fits neither a float nor an integer
             // type. It has to be refused before any conversion.
             f.dir.Write("a.map", Map(Box(0, 0, 0, 256, 256, 16) + Ceiling(),
                                      Entity("info_player_start", "128 128 48") +
                                          Entity("light", "1e300 -1e300 0")));
         },
         false,
         "a.map:24: light: origin \"1e300 -1e300 0\" is out of range: no map reaches it"},
        {"extent beyond any grid",
         [](Foundry& f) {
             // The product of the two numbers does not fit in 32 bits, so the extent must be
             // judged before anything is sized or looped by it.
             f.Descriptor("c.mmd",
                          "id 3\nmap a.map\nextent 2147483647 2147483647 1\ncell 0 0 0 +x\n");
         },
         true, "c.mmd: extent 2147483647 2147483647 1 is larger than any grid"},
        {"extent larger than the cells' span",
         [](Foundry& f) {
             // An extent must fit its cells tightly: the second row along y holds no cell.
             f.Descriptor("c.mmd", "id 3\nmap a.map\nextent 1 2 1\ncell 0 0 0 +x\n");
         },
         true, "c.mmd: extent 1 2 1 is larger than its cells' span 1 1 1"},
        {"items sharing a line",
         [](Foundry& f) {
             f.dir.Write("a.map", "{ \"classname\" \"worldspawn\"\n" + Box(0, 0, 0, 256, 256, 16) +
                                      Ceiling() + "}\n" +
                                      Entity("info_player_start", "128 128 48"));
         },
         false, "a.map:1: the client reads prefab maps line by line"},
        {"opening never answered",
         [](Foundry& f) {
             // Both steps are needed. Either a's -y or the end room end_s would still answer an
             // opening toward +y; b has no doorways along y.
             f.Descriptor("a.mmd", "id 1\nmap a.map\nextent 1 1 1\ncell 0 0 0 +y +x -x\n");
             std::remove(f.Path("end_s", ".mmd").c_str());
         },
         true, ": openings toward +y are never answered: no module has an outer opening toward -y"},
        {"no openings at all",
         [](Foundry& f) {
             // The end rooms go, a loses its openings and b keeps only the face between its own
             // cells, which is no doorway. The maps are rewritten with walls on all sides so that
             // they agree with the descriptors.
             f.RemoveEndRooms();
             f.Descriptor("a.mmd", "id 1\nmap a.map\nextent 1 1 1\ncell 0 0 0\n");
             f.Descriptor("b.mmd", "id 2\nmap b.map\nextent 2 1 1\ncell 0 0 0 +x\ncell 1 0 0 -x\n");
             f.dir.Write("a.map", Map(Box(0, 0, 0, 256, 256, 16) + Ceiling() +
                                          Walls(256, true, true, true, true),
                                      Entity("info_player_start", "128 128 48")));
             f.dir.Write("b.map", Map(Box(0, 0, 0, 512, 256, 16) + Ceiling(512) +
                                          Walls(512, true, true, true, true),
                                      Entity("info_player_start", "128 128 48")));
         },
         true, ": no module has an opening; growth cannot go beyond the start module"},
        {"second module id in a cell",
         [](Foundry& f) {
             f.Descriptor(
                 "b.mmd",
                 "id 2\nmap b.map\nextent 2 1 1\ncell 0 0 0 -x +x\ncell 1 0 0 +x -x id=2\n");
         },
         false,
         "b.mmd: cell (1, 0, 0) carries module id 2; the template file would record a "
         "second module there"},
        {"descriptor opens a side whose wall is solid",
         [](Foundry& f) {
             // Only the +x wall is added, so the other three sides still match a's descriptor.
             f.dir.Write("a.map", Map(Box(0, 0, 0, 256, 256, 16) + Ceiling() +
                                          Walls(256, false, true, false, false),
                                      Entity("info_player_start", "128 128 48")));
         },
         true,
         "a.map: cell (0, 0, 0): the descriptor opens +x, but no doorway from the piece's "
         "entities reaches that side"},
        {"doorway the descriptor does not list",
         [](Foundry& f) {
             // The descriptor no longer lists -x for cell 0, while b.map still has no wall there.
             f.Descriptor("b.mmd", "id 2\nmap b.map\nextent 2 1 1\ncell 0 0 0 +x\ncell 1 0 0 +x -x\n");
         },
         true,
         "b.map: cell (0, 0, 0): the piece is open toward -x (a doorway or a gap) where the "
         "descriptor says the side is closed"},
        {"piece without a ceiling",
         [](Foundry& f) {
             f.dir.Write("a.map", Map(Box(0, 0, 0, 256, 256, 16),
                                      Entity("info_player_start", "128 128 48")));
         },
         true, "a.map: cell (0, 0, 0): the piece leaks through its ceiling"},
        {"no descriptors",
         [](Foundry& f) {
             f.RemoveEndRooms();
             std::remove(f.dir.Path("a.mmd").c_str());
             std::remove(f.dir.Path("b.mmd").c_str());
         },
         true, ": no prefab descriptor (*.mmd)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (test_support::OnWindows() &&
            std::string(c.what).find("in another case") != std::string::npos) {
            std::printf("not on Windows: %s (file names there are not case-sensitive)\n", c.what);
            continue;
        }
        // Built anew for each row, so what one row breaks does not carry over to the next.
        Foundry f;
        c.breakit(f);
        FoundryChecker checker;
        const bool ok = checker.Check(f.dir.Dir());
        EXPECT_EQ(ok, !c.error) << Describe(checker.problems);
        const std::string dir = f.dir.Dir();
        // A message that begins with a colon is about the foundry as a whole. The checker names
        // the directory there without its trailing separator, so that character is dropped.
        const std::string expected =
            (c.message[0] == ':' ? dir.substr(0, dir.size() - 1) : dir) + c.message;
        bool found = false;
        // rfind from position 0 tests whether the text begins with the expected part, so a row may
        // give just the start of a long message.
        for (const FoundryProblem& p : checker.problems)
            found = found || (p.error == c.error && p.text.rfind(expected, 0) == 0);
        EXPECT_TRUE(found) << "expected " << (c.error ? "error " : "warning ") << expected
                           << "\ngot\n"
                           << Describe(checker.problems);
        // A broken case adds its own problems only: the closure warning of the
        // small foundry aside, nothing else fires (a room's floor and ceiling
        // may both be reported).
        EXPECT_LE(Count(checker.problems, true), c.error ? 3u : 0u) << Describe(checker.problems);
    }
}

// What keeps the player out of a piece is named first, once: a squeeze with
// its widest gap and where, a doorway too low, entities that all stand in a
// brush (a blocked start); the doorways that are fine are not blamed.
TEST(FoundryCheck, TheCauseThatStopsThePlayerIsNamedOnce) {
    // A hall along x, open at its ends as the foundry's other pieces are.
    const std::string hall = Box(0, 0, 0, 256, 256, 16) + Ceiling() + Walls(256, false, false, true, true);
    // Both entities stand over the middle of the floor, so the pillar of the last row, x and y 96
    // to 160, buries the two of them at once.
    const std::string entities = Entity("info_player_start", "128 128 48") + Entity("light", "128 128 200");
    const struct {
        const char* what;
        // Added to the sound hall. The walls leave y 16 to 240 free, so a pillar from y 48 to 208
        // leaves 32 units on either side, one from 56 to 200 leaves 40, and one from 80 to 176
        // leaves 64. The lintel from z 64 leaves 48 units above the floor, less than the player's
        // 56.
        std::string brush;
        std::string message;  // empty: the piece passes
    } cases[] = {
        {"a pillar leaving two gaps of 32", Box(232, 48, 16, 256, 208, 240),
         "c.map: cell (0, 0, 0): the doorway of cell (0, 0, 0) toward +x is a squeeze: its widest gap is "
         "32 units wide, at y 16 to 48"},
        // The box would fit, but the walk, which stands it every 16 units, finds no way.
        {"a pillar leaving two gaps of 40", Box(232, 56, 16, 256, 200, 240),
         "c.map: cell (0, 0, 0): the doorway of cell (0, 0, 0) toward +x is a squeeze: its widest gap is "
         "40 units wide, at y 16 to 56: the player's box (32 x 32 x 56 units) barely fits"},
        {"a pillar leaving two gaps of 64", Box(232, 80, 16, 256, 176, 240), ""},
        {"a doorway 48 high", Box(240, 16, 64, 256, 240, 240),
         "c.map: cell (0, 0, 0): the doorway of cell (0, 0, 0) toward +x is too low: its opening is at most "
         "48 units high"},
        {"a pillar over the start and the light", Box(96, 96, 16, 160, 160, 240),
         "every entity of the piece lies inside a brush: the info_player_start at (128 128 48) (in the "
         "brush on line "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Foundry f;
        f.Descriptor("c.mmd", "id 3\nmap c.map\nextent 1 1 1\ncell 0 0 0 +x -x\n");
        f.dir.Write("c.map", Map(hall + c.brush, entities));
        FoundryChecker checker;
        checker.Check(f.dir.Dir());
        // Keeps just the errors that mention c.map, so problems of the foundry as a whole do not
        // disturb the count.
        std::vector<std::string> about_c;
        for (const FoundryProblem& p : checker.problems)
            if (p.error && p.text.find("c.map") != std::string::npos) about_c.push_back(p.text);
        if (c.message.empty()) {
            EXPECT_TRUE(about_c.empty()) << Describe(checker.problems);
            continue;
        }
        // Exactly one: a blocked doorway must not bring further errors about the same piece.
        ASSERT_EQ(about_c.size(), 1u) << Describe(checker.problems);
        EXPECT_NE(about_c[0].find(c.message), std::string::npos) << about_c[0];
    }
}

TEST(FoundryCheck, OneCellModulesForEveryCombinationLeaveNoClosureWarning) {
    Foundry f;
    // The numbers 1 to 15 taken as side bits give every combination with at least one opening.
    // Identifiers 101 to 115 stay clear of those the foundry uses already.
    for (std::uint16_t o = 1; o <= 15; ++o)
        f.Descriptor("c" + std::to_string(o) + ".mmd",
                     "id " + std::to_string(100 + o) + "\nmap a.map\nextent 1 1 1\ncell 0 0 0 " +
                         ModuleText::OpeningsText(o) + "\n");
    // (They share a.map, open on every side, so the sides they close are
    // reported as open; only the closure is looked at here.)
    FoundryChecker checker;
    checker.Check(f.dir.Dir());
    EXPECT_EQ(Describe(checker.problems).find("combinations"), std::string::npos)
        << Describe(checker.problems);
}

TEST(FoundryCheck, InternalOpeningsAnswerNothing) {
    // b's +x in cell 0 and -x in cell 1 face each other inside b; only its
    // outer -x and +x count, and a's +y needs a -y that nobody has.
    Foundry f;
    // The end room end_s has an outer -y and would answer a's +y.
    f.RemoveEndRooms();
    f.Descriptor("a.mmd", "id 1\nmap a.map\nextent 1 1 1\ncell 0 0 0 +y\n");
    // The two cells lie along y here. The -y of cell (0, 1, 0) faces the +y of cell (0, 0, 0), so
    // b has no outer opening and a's +y stays unanswered.
    f.Descriptor("b.mmd", "id 2\nmap b.map\nextent 1 2 1\ncell 0 0 0 +y\ncell 0 1 0 -y\n");
    f.dir.Write("b.map", Map(Box(0, 0, 0, 256, 512, 16), Entity("info_player_start", "1 1 48")));
    FoundryChecker checker;
    EXPECT_FALSE(checker.Check(f.dir.Dir()));
    EXPECT_NE(Describe(checker.problems).find("openings toward +y are never answered"),
              std::string::npos)
        << Describe(checker.problems);
}

TEST(FoundryCheck, TheCommandPrintsOneLinePerProblemAndFailsOnErrors) {
    Foundry f;
    // Two errors in one descriptor: both must be printed, so the check may not stop at the first.
    // Its single +x opening repeats that of end_e, so the closure warning still says 10 of 15.
    f.Descriptor("c.mmd", "id 0\nmap none.map\nextent 1 1 1\ncell 0 0 0 +x\n");
    ToolMessages messages;
    FoundryTool tool;
    EXPECT_EQ(tool.Run({"foundry", "check", f.dir.Dir()}), 1);
    EXPECT_TRUE(ToolMessages::Has(messages.errors,
                                  "error: " + f.dir.Path("c.mmd") + ": module identifier is 0"))
        << ToolMessages::Join(messages.errors);
    EXPECT_TRUE(ToolMessages::Has(
        messages.errors, "error: " + f.dir.Path("c.mmd") + ": map file none.map is missing"));
    EXPECT_TRUE(ToolMessages::Has(messages.warnings, ": 10 of 15 combinations"));
    // The six modules of the small foundry and c make 7. The two warnings are those it has when
    // nothing is broken.
    EXPECT_TRUE(ToolMessages::Has(messages.infos, ": 7 modules, 2 errors, 2 warnings"))
        << ToolMessages::Join(messages.infos);

    // Warnings alone pass.
    std::remove(f.dir.Path("c.mmd").c_str());
    EXPECT_EQ(tool.Run({"foundry", "check", f.dir.Dir()}), 0);
    EXPECT_EQ(tool.Run({"foundry", "check", f.dir.Path("none")}), 1);
    EXPECT_TRUE(ToolMessages::Has(messages.errors, "none: not a directory"));
}

// The trial's grid and fill come from the Velloran.INI beside the program,
// read and refused as the server reads and refuses them.
TEST(FoundryCheck, TheSettingsBesideTheProgramAreReadAsTheServerReadsThem) {
    Foundry f;
    // A directory apart from the foundry's, to show that the settings are looked up beside the
    // program and not among the pieces.
    TempDir bin;
    FoundryTool tool;
    // No program is written there; the path just tells the tool which folder to look in.
    tool.executable_path = bin.Path("foundry");
    const struct {
        const char* settings;
        int status;
        const char* message;
    } cases[] = {
        {"[template_settings]\npercent_to_fill=0,6\n", 1,
         "setting percent_to_fill in INI is \"0,6\": it must be a decimal number such as 0.60"},
        {"[template_settings]\nx=2\n", 1, "setting x in INI is 2: it must be from 3 to 1024"},
        {"[template_settings]\nx=5\ny=3\nz=1\npercent_to_fill=0.2\n", 0,
         "trial of 50 layouts at 5 x 3 x 1, fill 0.20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        const std::string ini = bin.Write("Velloran.INI", c.settings);
        std::string message = c.message;
        // The messages name the settings file by its full path, known only after the write, so the
        // table holds INI in its place. The last row does not contain it and stays as it is.
        if (message.find("INI") != std::string::npos) message.replace(message.find("INI"), 3, ini);
        ToolMessages messages;
        EXPECT_EQ(tool.Run({"foundry", "check", f.dir.Dir()}), c.status);
        const auto& where = c.status ? messages.errors : messages.infos;
        EXPECT_TRUE(ToolMessages::Has(where, message)) << ToolMessages::Join(where);
    }
    // What the command line gives is not looked for in the file.
    bin.Write("Velloran.INI", "[template_settings]\npercent_to_fill=0,6\n");
    ToolMessages messages;
    EXPECT_EQ(tool.Run({"foundry", "check", f.dir.Dir(), "--fill", "0.3"}), 0)
        << ToolMessages::Join(messages.errors);
    EXPECT_TRUE(ToolMessages::Has(messages.infos, "at 4 x 4 x 2, fill 0.30"));
}

}  // namespace
