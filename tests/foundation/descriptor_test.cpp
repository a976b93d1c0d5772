// Prefab descriptors (.mmd): reading, refusing bad files, writing, and loading
// a whole foundry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/descriptor_reader.h"
#include "foundation/foundry.h"
#include "foundation/descriptor_writer.h"
#include "foundation/config.h"
#include "tests/foundation/bytes.h"
#include "tests/support/temp_dir.h"

using test_support::TempDir;

using test_support::Bytes;
using test_support::Mmd;
using test_support::MmdCell;
using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

namespace {

// The 2 x 1 x 1 module: (0,0,0) open toward +x and -y, (1,0,0) toward -x and +y.
std::string TwoCellModule() {
    // Each cell lists its openings, its x, y, z position and two more numbers. The last number is
    // 0 in the first cell and 1 in the second, so reading those two in the wrong order shows up in
    // the comparisons.
    return Mmd(
        12, "halls/long.map", 2, 1, 1,
        {{OPEN_POS_X | OPEN_NEG_Y, 0, 0, 0, 0, 0}, {OPEN_NEG_X | OPEN_POS_Y, 1, 0, 0, 0, 1}});
}

// Fixture that passes descriptor bytes through a real file. module_ lives for the whole test and
// Read does not clear it, so a test can see what a second or a refused read does to earlier
// contents.
class DescriptorTest : public ::testing::Test {
   protected:
    // Reads bytes as a descriptor file into module_.
    bool Read(const std::string& bytes) {
        WriteBytes(path_, bytes);
        DescriptorReader reader;
        const Status read = reader.Read(path_, module_);
        // The text is kept even when the read fails, because the refusal tests search it and the
        // other tests print it.
        reason_ = read.Text();
        return static_cast<bool>(read);
    }
    TempDir dir_;
    // Built from dir_, so it must stay declared after it: members are initialised in declaration
    // order.
    std::string path_ = dir_ / "m.mmd";
    PrefabModule module_;
    std::string reason_;
};

TEST_F(DescriptorTest, ReadsTheTwoCellExample) {
    ASSERT_TRUE(Read(TwoCellModule())) << reason_;
    EXPECT_EQ(module_.id, 12);
    EXPECT_EQ(module_.map_name, "halls/long.map");
    EXPECT_EQ(module_.extent, (GridPos{2, 1, 1}));
    ASSERT_EQ(module_.cells.size(), 2u);
    EXPECT_EQ(module_.cells[0], (Cell{OPEN_POS_X | OPEN_NEG_Y, {0, 0, 0}, 0, 0}));
    EXPECT_EQ(module_.cells[1], (Cell{OPEN_NEG_X | OPEN_POS_Y, {1, 0, 0}, 0, 1}));
}

TEST_F(DescriptorTest, CellCountZeroOrNegativeGivesNoCells) {
    ASSERT_TRUE(Read(Mmd(3, "a.map", 1, 1, 1, {})));
    EXPECT_TRUE(module_.cells.empty());
    // Built by hand because Mmd takes a list of cells, which cannot express a count of -4.
    const Bytes negative =
        Bytes().Str(test_support::MMD_MAGIC).I32(3).Str("a.map").I32s({1, 1, 1, -4});
    ASSERT_TRUE(Read(negative.str()));
    EXPECT_TRUE(module_.cells.empty());
}

TEST_F(DescriptorTest, UpperBitsOfTheCellWordAreIgnored) {
    // Just the low four bits count as openings: 0x00F5 leaves 5, the two positive directions, and
    // 0xFFFA below leaves A, the two negative ones.
    ASSERT_TRUE(Read(Mmd(1, "a.map", 1, 1, 1, {{0x00F5, 0, 0, 0}})));
    ASSERT_EQ(module_.cells.size(), 1u);
    EXPECT_EQ(module_.cells[0].openings, OPEN_POS_Y | OPEN_POS_X);
    ASSERT_TRUE(Read(Mmd(1, "a.map", 1, 1, 1, {{0xFFFA, 0, 0, 0}})));
    EXPECT_EQ(module_.cells[0].openings, OPEN_NEG_Y | OPEN_NEG_X);
}

TEST_F(DescriptorTest, SecondReadReplacesEveryField) {
    ASSERT_TRUE(Read(TwoCellModule()));
    // The second module has one cell where the first had two, so a reader that appended cells or
    // kept old ones would fail the size check.
    ASSERT_TRUE(Read(Mmd(5, "b.map", 1, 1, 2, {{OPEN_POS_Y, 0, 0, 1, 9, 0}})));
    EXPECT_EQ(module_.id, 5);
    EXPECT_EQ(module_.map_name, "b.map");
    EXPECT_EQ(module_.extent, (GridPos{1, 1, 2}));
    ASSERT_EQ(module_.cells.size(), 1u);
    EXPECT_EQ(module_.cells[0], (Cell{OPEN_POS_Y, {0, 0, 1}, 9, 0}));
}

TEST_F(DescriptorTest, AcceptsTrailingBytesAndHarmlessNames) {
    ASSERT_TRUE(Read(TwoCellModule() + "junk after the last cell"));
    EXPECT_EQ(module_.cells.size(), 2u);
    // Two dots are refused only as a whole path part, so "a..b.map" and "..x.map" pass. The name
    // is stored exactly as written: the backslash is not turned round and the leading "./" stays.
    for (const char* name : {"a..b.map", "sub/dir/x.map", "sub\\x.map", "..x.map", "./x.map"}) {
        EXPECT_TRUE(Read(Mmd(1, name, 1, 1, 1, {}))) << name << ": " << reason_;
        EXPECT_EQ(module_.map_name, name);
    }
}

// One refusal case: the file contents and a piece of text that the reader's reason has to contain.
struct BadFile {
    const char* what;
    std::string bytes;
    std::string reason_part;  // the reason must mention this
};

TEST_F(DescriptorTest, RefusesBadFiles) {
    const std::string good = TwoCellModule();
    // Length of the stored name with its closing zero byte. The cuts below build on it: identifier
    // at 38, name count at 42, name at 46, extent at 46 + 15 = 61, cell count at 73, first cell at
    // 77.
    const std::size_t n = std::string("halls/long.map").size() + 1;  // 15
    const auto cut = [&](std::size_t size) { return good.substr(0, size); };
    // Everything of a one-cell-less descriptor up to and including the cell count.
    const auto head = [](std::int32_t count) {
        // Returned unfinished, so that a case can append fewer cells than the count promises.
        return Bytes().Str(test_support::MMD_MAGIC).I32(1).Str("a.map").I32s({1, 1, 1, count});
    };
    // The expected offset is where the field that could not be read starts, not where the file
    // ends; a name cut short is reported at its count, offset 42. Cells are refused as a group
    // through their count: one takes 2 + 5 * 4 = 22 bytes, so two need 44, and a file one byte
    // short has 43. For the huge count, 0x7FFFFFFF * 22 does not fit in 32 bits, so the size
    // comparison must not wrap.
    const BadFile cases[] = {
        {"magic with one lower-case letter",
         Mmd(1, "a.map", 1, 1, 1, {}, "KORVANE TECHNOLOGY     .MMd (1.0)"), "magic"},
        {"magic with four blanks", Mmd(1, "a.map", 1, 1, 1, {}, "KORVANE TECHNOLOGY    .MMD (1.0)"),
         "magic"},
        {"template file magic", Mmd(1, "a.map", 1, 1, 1, {}, test_support::MTF_MAGIC), "magic"},
        {"empty file", "", "magic"},
        {"cut inside the magic", cut(20), "offset 0"},
        {"cut inside the identifier", cut(40), "offset 38"},
        {"cut inside the name count", cut(44), "offset 42"},
        {"cut inside the name", cut(46 + 4), "offset 42"},
        {"cut inside the extent", cut(46 + n + 6), "offset " + std::to_string(46 + n)},
        {"cut inside the cell count", cut(58 + n + 2), "offset " + std::to_string(58 + n)},
        {"cut inside the first cell", cut(62 + n + 10), "cell count"},
        {"last cell one byte short", cut(good.size() - 1), "cell count"},
        {"cell count beyond the data", head(1000000).U16(0).I32s({0, 0, 0, 0, 0}).str(),
         "cell count 1000000"},
        {"huge cell count", head(0x7FFFFFFF).str(), "cell count"},
        {"negative name count",
         Bytes().Str(test_support::MMD_MAGIC).I32(1).I32(-5).Raw(std::string(40, 'x')).str(),
         "negative"},
        {"name count beyond the data",
         Bytes().Str(test_support::MMD_MAGIC).I32(1).I32(1000).Raw("a.map").str(), "offset 42"},
        {"absolute map name", Mmd(1, "/etc/passwd", 1, 1, 1, {}), "absolute"},
        {"absolute map name with backslash", Mmd(1, "\\maps\\a.map", 1, 1, 1, {}), "absolute"},
        {"map name with a drive", Mmd(1, "C:\\maps\\a.map", 1, 1, 1, {}), "absolute"},
        {"map name leaving the foundry", Mmd(1, "../other/a.map", 1, 1, 1, {}), "\"..\""},
        {"map name with an inner .. part", Mmd(1, "sub/../../a.map", 1, 1, 1, {}), "\"..\""},
        {"map name with a backslash .. part", Mmd(1, "sub\\..\\..\\a.map", 1, 1, 1, {}), "\"..\""},
        {"map name that is ..", Mmd(1, "..", 1, 1, 1, {}), "\"..\""},
    };
    for (const BadFile& c : cases) {
        // Values no case contains are planted after the reset, so any field written before the
        // refusal is noticed. The cells start empty for the same reason.
        module_.Reset();
        module_.id = 99;
        module_.map_name = "before.map";
        EXPECT_FALSE(Read(c.bytes)) << c.what;
        EXPECT_NE(reason_.find(c.reason_part), std::string::npos)
            << c.what << ": reason was \"" << reason_ << "\"";
        EXPECT_EQ(module_.id, 99) << c.what;  // a refused file changes nothing
        EXPECT_EQ(module_.map_name, "before.map") << c.what;
        EXPECT_TRUE(module_.cells.empty()) << c.what;
    }
}

TEST_F(DescriptorTest, MissingFileIsRefused) {
    // The fixture's Read would create the file first, so the reader is called directly.
    DescriptorReader reader;
    const Status read = reader.Read(dir_ / "absent.mmd", module_);
    EXPECT_FALSE(read);
    // The refusal names the file and what the system said.
    EXPECT_EQ(read.File(), dir_ / "absent.mmd");
    EXPECT_EQ(read.Message(), "cannot open");
    EXPECT_NE(read.Text(), read.File() + ": cannot open");  // what the system said follows
}

TEST_F(DescriptorTest, WriterProducesTheSameBytes) {
    ASSERT_TRUE(Read(TwoCellModule()));
    const std::string out = dir_ / "copy.mmd";
    DescriptorWriter writer;
    ASSERT_TRUE(writer.Write(out, module_));
    // Comparing whole files also covers the magic, the counts and the string endings, which a
    // field by field comparison would not see.
    EXPECT_EQ(ReadBytes(out), TwoCellModule());

    PrefabModule back;
    DescriptorReader reader;
    ASSERT_TRUE(reader.Read(out, back));
    EXPECT_EQ(back.id, module_.id);
    EXPECT_EQ(back.map_name, module_.map_name);
    EXPECT_EQ(back.extent, module_.extent);
    EXPECT_EQ(back.cells, module_.cells);
}

TEST_F(DescriptorTest, WriterFailsIntoAMissingDirectory) {
    DescriptorWriter writer;
    // Nothing creates the directory "absent", so the writer has to report failure.
    EXPECT_FALSE(writer.Write(dir_ / "absent/x.mmd", module_));
}

// Foundry::Load over a real directory.
class FoundryTest : public ::testing::Test {
   protected:
    // Reads directory_ at the time of the call, so a test can point it elsewhere between loads.
    // foundry_ is not cleared here.
    bool Load(std::string* error) { return foundry_.Load(directory_, {256, 256, 256}, error); }
    void Put(const std::string& name, std::int32_t id,
             const std::string& magic = test_support::MMD_MAGIC) {
        // The map name is derived from the file name, which lets a test tell which file a loaded
        // module came from.
        WriteBytes(dir_ / name, Mmd(id, name + ".map", 1, 1, 1, {{OPEN_POS_X, 0, 0, 0}}, magic));
    }
    std::vector<std::int32_t> Ids() const {
        std::vector<std::int32_t> ids;
        for (const PrefabModule& m : foundry_.modules) ids.push_back(m.id);
        return ids;
    }
    TempDir dir_;
    std::string directory_ = dir_.path();
    Foundry foundry_;
};

// Files are created in the order 3, 1, 2, so creation order would not pass. Letter case is ignored
// both in the extension and in sorting: by byte value "B.MMD" would come before "a.mmd" and give
// 2, 1, 3. The two other files must be skipped, since reading "a.map" as a descriptor would fail.
TEST_F(FoundryTest, LoadsDescriptorsInNameOrder) {
    Put("c.mmd", 3);
    Put("a.mmd", 1);
    Put("B.MMD", 2);
    WriteBytes(dir_ / "a.map", "not a descriptor");
    WriteBytes(dir_ / "summary.INI", "[general]\n");
    std::string error;
    EXPECT_TRUE(Load(&error)) << error;
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(foundry_.modules[1].map_name, "B.MMD.map");
    EXPECT_EQ(foundry_.modules[2].cells.size(), 1u);
}

TEST_F(FoundryTest, StopsAtTheFirstBadDescriptor) {
    Put("a.mmd", 1);
    Put("b.mmd", 2, "KORVANE TECHNOLOGY     .mmd (1.0)");
    Put("c.mmd", 3);
    std::string error;
    EXPECT_FALSE(Load(&error));
    // Modules loaded before the bad file stay in the foundry, and c.mmd, though good, is not
    // reached. A caller therefore cannot take a non-empty foundry as a sign of success.
    EXPECT_EQ(Ids(), (std::vector<std::int32_t>{1}));
    EXPECT_NE(error.find("b.mmd"), std::string::npos) << error;
    EXPECT_NE(error.find("magic"), std::string::npos) << error;
}

// The programs placed a module of identifier 0, spent N squared on a cell
// listed N times, and overflowed on cells at the ends of the int32 range;
// foundry check refuses all three, and so does loading the foundry.
TEST_F(FoundryTest, RefusesModulesNoLayoutCanHold) {
    // Comparing each of 100,000 entries with all the others takes about 5 billion pairs, so a
    // quadratic check would make this test visibly stall, although no time limit is set.
    const std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> one_cell_many_times(
        100000, {0, 0, 0});
    // Cells are given as bare positions. The two far cells are paired with one at 0 because the
    // span between them is what overflows: 0 to 2147483647 covers 2147483648 cells, one more than
    // int32 holds. The lowest value is written as a subtraction because 2147483648 does not fit in
    // an int.
    struct Case {
        const char* what;
        std::int32_t id;
        std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> cells;
        const char* error;
    } cases[] = {
        {"identifier 0", 0, {{0, 0, 0}}, "a.mmd: module identifier is 0"},
        {"one cell listed 100,000 times", 1, one_cell_many_times, "a.mmd: cell (0, 0, 0) is listed twice"},
        {"a cell at the top of the int range", 1, {{0, 0, 0}, {2147483647, 0, 0}},
         "a.mmd: cell (2147483647, 0, 0) lies beyond any grid"},
        {"a cell at the bottom of the int range", 1, {{0, 0, 0}, {0, 0, -2147483647 - 1}},
         "a.mmd: cell (0, 0, -2147483648) lies beyond any grid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<test_support::MmdCell> cells;
        for (const auto& [x, y, z] : c.cells) cells.push_back({OPEN_POS_X, x, y, z});
        // Each case overwrites the same file, so the directory holds one descriptor and the error
        // can come from no other.
        WriteBytes(dir_ / "a.mmd", Mmd(c.id, "a.map", 1, 1, 1, cells));
        std::string error;
        EXPECT_FALSE(Load(&error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST_F(FoundryTest, NoDescriptorsIsAFailure) {
    WriteBytes(dir_ / "readme.txt", "x");
    std::string error;
    EXPECT_FALSE(Load(&error));
    EXPECT_TRUE(foundry_.empty());
    EXPECT_NE(error.find(dir_.path()), std::string::npos) << error;

    // A directory that does not exist must fail like one without descriptors: the foundry stays
    // empty and the error names the path.
    directory_ = dir_ / "absent/";
    EXPECT_FALSE(Load(&error));
    EXPECT_TRUE(foundry_.empty());
    EXPECT_NE(error.find("absent"), std::string::npos) << error;
}

}  // namespace
