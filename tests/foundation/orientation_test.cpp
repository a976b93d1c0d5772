// Turned and mirrored pieces: the eight orientations, a module's turned
// cells and doorways, the descriptor's orientation block, and the foundry's
// turned copies.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/descriptor_reader.h"
#include "foundation/descriptor_writer.h"
#include "foundation/foundry.h"
#include "foundation/mmd_format.h"
#include "foundation/orientation.h"
#include "tests/foundation/bytes.h"
#include "tests/support/temp_dir.h"

using test_support::Bytes;
using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

namespace {

// An L of three cells in a 2 x 2 x 1 extent: (0,0) open -x, (1,0) between,
// (0,1) open +y; the corner (1,1) is empty.
PrefabModule Ell() {
    PrefabModule m;
    m.id = 7;
    m.map_name = "ell.map";
    m.extent = {2, 2, 1};
    // The order matters: the tests below pick turned cells by index, so 0 is the cell open to -x,
    // 1 the closed one and 2 the cell open to +y.
    m.cells = {{OPEN_NEG_X, {0, 0, 0}, 0, 0}, {0, {1, 0, 0}, 0, 0}, {OPEN_POS_Y, {0, 1, 0}, 0, 0}};
    return m;
}

// The point (1, 2) has two different coordinates, neither of them zero, so the eight orientations
// send it to eight different points and a swapped axis or a lost sign shows.
TEST(Orientation, MapsVectorsAndDoorwaysAsNamed) {
    struct Case {
        int code;
        int x, y;                  // where (1, 2) goes
        std::uint16_t from_pos_x;  // where a +x doorway goes
        std::uint16_t from_pos_y;  // where a +y doorway goes
        const char* text;
    };
    // Codes 0 to 3 are plain quarter turns, (x, y) -> (-y, x) once per step. Codes 4 to 7 negate y
    // first and then make code - 4 turns: for code 5, (1, 2) -> (1, -2) -> (2, 1).
    const Case cases[] = {
        {0, 1, 2, OPEN_POS_X, OPEN_POS_Y, "as drawn"},
        {1, -2, 1, OPEN_POS_Y, OPEN_NEG_X, "turned 90"},
        {2, -1, -2, OPEN_NEG_X, OPEN_NEG_Y, "turned 180"},
        {3, 2, -1, OPEN_NEG_Y, OPEN_POS_X, "turned 270"},
        {4, 1, -2, OPEN_POS_X, OPEN_NEG_Y, "mirror x"},
        {5, 2, 1, OPEN_POS_Y, OPEN_POS_X, "mirror x, turned 90"},
        {6, -1, 2, OPEN_NEG_X, OPEN_POS_Y, "mirror y"},
        {7, -2, -1, OPEN_NEG_Y, OPEN_NEG_X, "mirror y, turned 90"},
    };
    for (const Case& c : cases) {
        const Orientation o = Orientation::FromCode(c.code);
        // Apply writes its result into its arguments, so each case needs a fresh point.
        int x = 1, y = 2;
        o.Apply(x, y);
        EXPECT_EQ(x, c.x) << c.text;
        EXPECT_EQ(y, c.y) << c.text;
        EXPECT_EQ(o.Openings(OPEN_POS_X), c.from_pos_x) << c.text;
        EXPECT_EQ(o.Openings(OPEN_POS_Y), c.from_pos_y) << c.text;
        EXPECT_EQ(o.Text(), c.text);
        // The inverse is not the same code for all: 1 and 3 undo each other, while the half turn
        // and the mirrored orientations undo themselves.
        EXPECT_TRUE(o.Then(o.Inverse()).IsIdentity()) << c.text;
    }
}

TEST(Orientation, DeclaredSetsHoldEveryCombinationOnce) {
    struct Case {
        int turns;
        std::uint8_t mirrors;
        std::vector<int> codes;
    };
    // A mirror joins with every declared turn, and what it makes may coincide with another entry:
    // code 4 followed by a half turn is code 6, so two turns with MIRROR_X also give the mirror in
    // y.
    const Case cases[] = {
        {1, 0, {0}},
        {2, 0, {0, 2}},
        {4, 0, {0, 1, 2, 3}},
        {1, MIRROR_X, {0, 4}},
        {1, MIRROR_Y, {0, 6}},
        {1, MIRROR_X | MIRROR_Y, {0, 2, 4, 6}},  // both mirrors make a half turn
        {2, MIRROR_X, {0, 2, 4, 6}},
        {4, MIRROR_X | MIRROR_Y, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        std::vector<int> codes;
        for (const Orientation& o : Orientation::Declared(c.turns, c.mirrors))
            codes.push_back(o.Code());
        // Comparing vectors checks the ascending order and the absence of duplicates as well as
        // the members. The int cast makes the mirror bits print as a number, not as a character.
        EXPECT_EQ(codes, c.codes) << "turns " << c.turns << " mirrors " << int(c.mirrors);
    }
}

TEST(PrefabModuleTurned, CellsAndDoorwaysTurnWithinTheExtent) {
    const PrefabModule ell = Ell();
    // A quarter turn: (x, y) -> (1 - y, x) in the 2 x 2 square.
    const PrefabModule q = ell.Turned(Orientation(1, false));
    // A turned module's identifier is the drawn one plus its orientation's code times the stride,
    // which lets DrawnId get back to 7.
    EXPECT_EQ(q.id, 7 + Orientation::ID_STRIDE);
    EXPECT_EQ(q.DrawnId(), 7);
    EXPECT_EQ(q.extent, (GridPos{2, 2, 1}));
    ASSERT_EQ(q.cells.size(), 3u);
    // The cell moves from (0, 0) to (1 - 0, 0) = (1, 0), and its doorway turns with it from -x to
    // -y. Cells keep their index.
    EXPECT_EQ(q.cells[0], (Cell{OPEN_NEG_Y, {1, 0, 0}, 0, 0}));
    EXPECT_EQ(q.cells[1], (Cell{0, {1, 1, 0}, 0, 0}));
    EXPECT_EQ(q.cells[2], (Cell{OPEN_NEG_X, {0, 0, 0}, 0, 0}));
    // A mirror across x: (x, y) -> (x, 1 - y).
    const PrefabModule m = ell.Turned(Orientation(0, true));
    // The mirror adds 4 to the code, hence four strides with no turn at all.
    EXPECT_EQ(m.id, 7 + 4 * Orientation::ID_STRIDE);
    EXPECT_EQ(m.cells[0], (Cell{OPEN_NEG_X, {0, 1, 0}, 0, 0}));
    EXPECT_EQ(m.cells[2], (Cell{OPEN_NEG_Y, {0, 0, 0}, 0, 0}));

    // A long piece swaps its extent with a quarter turn and keeps it with a half.
    PrefabModule hall;
    hall.id = 3;
    hall.extent = {3, 1, 2};
    hall.cells = {{OPEN_NEG_X, {0, 0, 1}, 0, 0}, {OPEN_POS_X, {2, 0, 1}, 0, 0}};
    // Three quarter turns take (x, y) to (y, 2 - x) here: the cell at (2, 0) lands on (0, 0) and
    // its +x doorway faces -y. The level z = 1 stays, since turns are about the vertical axis.
    const PrefabModule turned = hall.Turned(Orientation(3, false));
    EXPECT_EQ(turned.extent, (GridPos{1, 3, 2}));
    EXPECT_EQ(turned.cells[0], (Cell{OPEN_POS_Y, {0, 2, 1}, 0, 0}));
    EXPECT_EQ(turned.cells[1], (Cell{OPEN_NEG_Y, {0, 0, 1}, 0, 0}));
    // A half turn takes x to 2 - x, so the two end cells trade places while the list order stays
    // as drawn.
    const PrefabModule half = hall.Turned(Orientation(2, false));
    EXPECT_EQ(half.extent, (GridPos{3, 1, 2}));
    EXPECT_EQ(half.cells[0], (Cell{OPEN_POS_X, {2, 0, 1}, 0, 0}));
}

TEST(DescriptorOrientations, PlainModulesKeepThePlainBytesAndDeclaredOnesRoundTrip) {
    TempDir dir;
    PrefabModule plain = Ell();
    ASSERT_TRUE(DescriptorWriter().Write(dir / "plain.mmd", plain));
    // No block: the file ends with the last cell record.
    const std::string bytes = ReadBytes(dir / "plain.mmd");
    // The sum leaves room for three cell records and nothing more, so a block written for a module
    // that declares nothing would fail here.
    EXPECT_EQ(bytes.size(), 4u + 34 + 4 + 4 + 8 + 12 + 4 + 3 * mmd::CELL_RECORD_SIZE);

    PrefabModule turning = Ell();
    turning.turns = 4;
    turning.mirrors = MIRROR_Y;
    ASSERT_TRUE(DescriptorWriter().Write(dir / "turning.mmd", turning));
    const std::string turned_bytes = ReadBytes(dir / "turning.mmd");
    EXPECT_EQ(turned_bytes.substr(0, bytes.size()), bytes);  // a plain reader reads the same
    // The block is its magic, then the turns, then the mirror bits, and it is the last thing in
    // the file.
    EXPECT_EQ(turned_bytes.substr(bytes.size()),
              Bytes().Str(mmd::ORIENTATION_MAGIC).I32(4).I32(MIRROR_Y).str());

    PrefabModule back;
    DescriptorReader reader;
    const Status read = reader.Read(dir / "turning.mmd", back);
    ASSERT_TRUE(read) << read.Text();
    EXPECT_EQ(back.turns, 4);
    EXPECT_EQ(back.mirrors, MIRROR_Y);
    EXPECT_EQ(back.cells, turning.cells);
    // The module still holds 4 turns and a mirror from the read before, so this passes only if
    // reading a file without a block clears them.
    ASSERT_TRUE(reader.Read(dir / "plain.mmd", back));
    EXPECT_FALSE(back.DeclaresOrientations());
}

TEST(DescriptorOrientations, OtherTrailingBytesStayUnreadAndABadBlockIsRefused) {
    TempDir dir;
    ASSERT_TRUE(DescriptorWriter().Write(dir / "m.mmd", Ell()));
    const std::string plain = ReadBytes(dir / "m.mmd");
    struct Case {
        std::string tail;
        bool ok;
        const char* reason;  // part of the refusal
    };
    // The magic decides: without it the tail is ignored, and with it the two numbers must be
    // present and valid, or the whole read fails.
    const Case cases[] = {
        {"garbage after the cells", true, ""},
        {Bytes().Str("SOME OTHER BLOCK").I32(4).str(), true, ""},
        {Bytes().Str(mmd::ORIENTATION_MAGIC).I32(3).I32(0).str(), false, "turns 3"},
        {Bytes().Str(mmd::ORIENTATION_MAGIC).I32(2).I32(9).str(), false, "mirror bits 9"},
        {Bytes().Str(mmd::ORIENTATION_MAGIC).I32(2).str(), false, "ends early"},
    };
    for (const Case& c : cases) {
        WriteBytes(dir / "m.mmd", plain + c.tail);
        PrefabModule m;
        DescriptorReader reader;
        const Status read = reader.Read(dir / "m.mmd", m);
        EXPECT_EQ(static_cast<bool>(read), c.ok) << c.reason;
        // Accepted cases have an empty reason, which find meets at position 0 in whatever text
        // there is, so this line tests the refusals alone.
        EXPECT_NE(read.Text().find(c.reason), std::string::npos) << read.Text();
        if (c.ok) {
            EXPECT_FALSE(m.DeclaresOrientations());
        }
    }
}

TEST(FoundryTurnedCopies, EachDeclaredOrientationFollowsItsModule) {
    Foundry f;
    PrefabModule corner = Ell();
    corner.turns = 4;
    PrefabModule plain = Ell();
    plain.id = 8;
    f.modules = {corner, plain};
    // Only the first two sizes must match for a quarter turn; the height of 128 may differ.
    ASSERT_TRUE(f.AddTurnedCopies({256, 256, 128}));
    std::vector<std::int32_t> ids;
    for (const PrefabModule& m : f.modules) ids.push_back(m.id);
    const std::int32_t s = Orientation::ID_STRIDE;
    // Copies stand directly behind their own module in code order, before module 8, which declares
    // nothing and gets none.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{7, 7 + s, 7 + 2 * s, 7 + 3 * s, 8}));
    EXPECT_EQ(f.TurnedCount(), 3u);
    ASSERT_NE(f.FindById(7 + 2 * s), nullptr);
    EXPECT_EQ(f.FindById(7 + 2 * s)->orientation, Orientation(2, false));
}

TEST(FoundryTurnedCopies, RefusesWhatCannotBeTurned) {
    struct Case {
        int turns;
        std::uint8_t mirrors;
        std::int32_t id, other_id;
        GridPos units;
        const char* reason;
    };
    const std::int32_t s = Orientation::ID_STRIDE;
    // In turn: a quarter turn would swap the unequal 256 and 128; the mirrored copy of 7 would get
    // the identifier that the other module holds; s + 5 is 1000005, past the range; and 0 is below
    // it.
    const Case cases[] = {
        {4, 0, 7, 8, {256, 128, 256}, "turns 4 needs square cells"},
        {1, MIRROR_X, 7, 7 + 4 * s, {256, 256, 256}, "takes the identifier 4000007"},
        {2, 0, s + 5, 8, {256, 256, 256}, "needs an identifier from 1 to 999999"},
        {2, 0, 0, 8, {256, 256, 256}, "needs an identifier from 1"},
    };
    for (const Case& c : cases) {
        Foundry f;
        PrefabModule m = Ell(), other = Ell();
        m.id = c.id;
        m.turns = c.turns;
        m.mirrors = c.mirrors;
        other.id = c.other_id;
        f.modules = {m, other};
        std::string error;
        // The names run parallel to the modules, so the error can begin with the file of the
        // module at fault, the first one in each case.
        const std::vector<std::string> sources{"ell.mmd", "other.mmd"};
        EXPECT_FALSE(f.AddTurnedCopies(c.units, &error, &sources)) << c.reason;
        EXPECT_EQ(error.rfind("ell.mmd: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // A refusal leaves the list without a partial set of copies.
        EXPECT_EQ(f.modules.size(), 2u);
    }
    // Half turns and mirrors keep the axes, so cells need not be square.
    Foundry f;
    PrefabModule m = Ell();
    m.turns = 2;
    m.mirrors = MIRROR_X;
    f.modules = {m};
    EXPECT_TRUE(f.AddTurnedCopies({256, 128, 256}));
    // The piece as drawn and three copies: the half turn, the mirror in x, and both together,
    // which is the mirror in y.
    EXPECT_EQ(f.modules.size(), 4u);
}

}  // namespace
