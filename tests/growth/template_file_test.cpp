// The template file (.mtf): its bytes, reading it back into a template, and
// refusing files that would build an impossible layout.
#include "growth/template_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/config.h"
#include "platform/files.h"
#include "tests/foundation/bytes.h"
#include "tests/support/module_builder.h"
#include "tests/support/temp_dir.h"

using test_support::TempDir;

using test_support::Bytes;
using test_support::Mtf;
using test_support::ReadBytes;
using test_support::TempDir;
using test_support::WriteBytes;

namespace {

using test_support::Module;

// Every cell of a template, x outermost, and every mark.
struct Snapshot {
    // Two empty grids of different shape can hold equal cell lists: 4 x 4 x 2 and 2 x 4 x 4 both
    // give 32 empty cells. The size is therefore compared as well.
    GridPos size;
    std::vector<Cell> cells;
    // Collected by walking the grid, so the order in which marks were set cannot make two equal
    // layouts differ.
    std::vector<GridPos> marks;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// Copies the cells and marks, so a snapshot taken before a read still shows the old state after
// it. The tests of refused and missing files rely on this.
Snapshot Snap(const Template& t) {
    Snapshot s{t.bounds.size, {}, {}};
    for (int x = 0; x < t.bounds.size.x; ++x)
        for (int y = 0; y < t.bounds.size.y; ++y)
            for (int z = 0; z < t.bounds.size.z; ++z) {
                s.cells.push_back(t.CellAt({x, y, z}));
                if (t.frontier.IsMarked({x, y, z})) s.marks.push_back({x, y, z});
            }
    return s;
}

class TemplateFileTest : public ::testing::Test {
   protected:
    // The order of these modules matters: tests pick them by index through Mod, and the two with
    // id 7 differ in their openings, so a lookup by id shows which one it found.
    void SetUp() override {
        Foundry& f = foundry_;
        f.modules.push_back(Module(7, {{0, {0, 0, 0}}}));  // closed room
        // Three cells in a 2 x 1 x 2 box, with (0,0,1) left empty. It reaches one step from its
        // origin in x and in z, which lets tests push it over the grid's edge or onto another
        // module.
        f.modules.push_back(Module(3, {{OPEN_POS_X, {0, 0, 0}},
                                       {OPEN_NEG_X, {1, 0, 0}},
                                       {OPEN_POS_Y, {1, 0, 1}}}));  // 2 x 1 x 2
        f.modules.push_back(Module(5, {{OPEN_ALL, {0, 0, 0}}}));    // crossing
        f.modules.push_back(Module(7, {{OPEN_ALL, {0, 0, 0}}}));    // same id, later
        SetSize({4, 4, 2});
    }
    // The file takes its grid's size from the layout it stores.
    void SetSize(const GridPos& size) { layout_.Init(size); }
    // Takes an index into the foundry's list, not a module id: Mod(1) is the module with id 3.
    const PrefabModule& Mod(std::size_t i) const { return foundry_.modules[i]; }
    // Returns the raw bytes on disk, so tests can check the format without going through the
    // reader. A failed write is reported but does not stop the helper.
    std::string WriteLayout() {
        TemplateFile file;
        const Status written = file.Write(path_, layout_);
        EXPECT_TRUE(written) << written.Text();
        return ReadBytes(path_);
    }
    // Puts the bytes at path_, replacing what was there, and reads them into the given template.
    // The reason and the unknown records are copied out on failure too, because the TemplateFile
    // lives only for this call.
    bool ReadFile(const std::string& bytes, Template& into, std::string* reason = nullptr) {
        WriteBytes(path_, bytes);
        TemplateFile file;
        const Status read = file.Read(path_, into, foundry_);
        if (reason) *reason = read.Text();
        unknown_ = file.UnknownRecords();
        return static_cast<bool>(read);
    }

    Foundry foundry_;
    TempDir dir_;
    // Built from dir_, so it must be declared after it: members are initialised in declaration
    // order.
    std::string path_ = dir_ / "sample.mtf";
    Template layout_;
    std::vector<Cell> unknown_;
};

// The 50 bytes are a 4-byte length, 30 bytes of magic with its closing zero, and four 4-byte
// numbers: the grid size in x, y and z, then the record count.
TEST_F(TemplateFileTest, EmptyTemplateIsFiftyBytes) {
    const std::string bytes = WriteLayout();
    const std::string magic = std::string("KORVANE TECHNOLOGY, MTF (1.0)") + '\0';
    EXPECT_EQ(bytes, Bytes().I32(30).Raw(magic).I32s({4, 4, 2, 0}).str());
    EXPECT_EQ(bytes.size(), 50u);
    // The directory holds nothing else, so a write leaves no second file behind.
    EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"sample.mtf"});

    // Never sized here, so the 4 x 4 x 2 found below can come only from the file.
    Template back;
    SetSize({3, 3, 1});
    ASSERT_TRUE(ReadFile(bytes, back));
    EXPECT_EQ(back.bounds.size, (GridPos{4, 4, 2}));
    EXPECT_EQ(back.FilledCount(), 0);
}

// The modules are placed in the opposite order to the one expected in the file. The record at x =
// 0 comes first although it was placed second, and the last field is 1 in that first record and 0
// in the next.
TEST_F(TemplateFileTest, RecordsInXMajorOrderWithFirstFlag) {
    SetSize({4, 4, 1});
    layout_.Place({1, 0, 0}, Mod(0));
    layout_.Place({0, 3, 0}, Mod(0));
    EXPECT_EQ(WriteLayout(), Mtf(4, 4, 1, {{7, 0, 3, 0, 1}, {7, 1, 0, 0, 0}}));
}

TEST_F(TemplateFileTest, RecordBytes) {
    layout_.Place({2, 3, 0}, Mod(0));
    const std::string bytes = WriteLayout();
    ASSERT_EQ(bytes.size(), 70u);
    // Five little-endian 32-bit numbers: id 7, position 2, 3, 0 and the first-record flag 1. The
    // length of 20 must be given, since the text would otherwise end at the first zero byte.
    EXPECT_EQ(bytes.substr(50), std::string("\x07\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00"
                                            "\x00\x00\x00\x00\x01\x00\x00\x00",
                                            20));
}

TEST_F(TemplateFileTest, ReadRebuildsTheSameLayout) {
    layout_.Place({0, 1, 0}, Mod(1));  // cells (0,1,0), (1,1,0), (1,1,1)
    // This crossing opens toward (1,1,0), which has no opening back. Template::Fits refuses such a
    // pair, but reading a file accepts it.
    layout_.Place({2, 1, 0}, Mod(2));
    layout_.Place({3, 3, 1}, Mod(0));
    layout_.Place({0, 0, 0}, Module(0, {{0, {0, 0, 0}}}));  // id 0 leaves no record
    const std::string bytes = WriteLayout();
    // Six cells are filled by four modules, yet there are three records: a module gets one record
    // however many cells it has, and id 0 gets none.
    EXPECT_EQ(bytes.size(), 50u + 3 * 20);

    Template back;
    // Starts with another size and a filled cell, which the read must replace rather than add to.
    back.Init({2, 2, 2});
    back.Place({0, 0, 0}, Mod(0));
    ASSERT_TRUE(ReadFile(bytes, back));
    Template expected;
    expected.Init({4, 4, 2});
    expected.Place({0, 1, 0}, Mod(1));
    expected.Place({2, 1, 0}, Mod(2));
    expected.Place({3, 3, 1}, Mod(0));
    EXPECT_EQ(Snap(back), Snap(expected));
    // Three cells of module 3 and one each of modules 5 and 7. The cell with id 0 is lost on the
    // way through the file.
    EXPECT_EQ(back.FilledCount(), 5);
    EXPECT_EQ(back.bounds.size, (GridPos{4, 4, 2}));
    EXPECT_TRUE(unknown_.empty());
}

// An id the foundry lacks does not fail the read. Its record goes to the unknown list with its
// position, and the records after it are still placed.
TEST_F(TemplateFileTest, UnknownIdentifierIsSkippedAndListed) {
    ASSERT_TRUE(
        ReadFile(Mtf(4, 4, 2, {{5, 1, 1, 0, 1}, {99, 2, 2, 0, 0}, {7, 3, 3, 1, 0}}), layout_));
    ASSERT_EQ(unknown_.size(), 1u);
    EXPECT_EQ(unknown_[0].module_id, 99);
    EXPECT_EQ(unknown_[0].pos, (GridPos{2, 2, 0}));
    EXPECT_EQ(layout_.FilledCount(), 2);
    EXPECT_EQ(layout_.CellAt({1, 1, 0}).module_id, 5);
    EXPECT_EQ(layout_.CellAt({2, 2, 0}).filled, 0);
    // Of two modules with id 7 the first in the foundry is placed: the closed one.
    EXPECT_EQ(layout_.CellAt({3, 3, 1}).openings, 0);
}

// The five numbers after the count would make a valid record, but a count of 0 leaves them unread
// and they are no error. The module placed before the read is gone afterwards.
TEST_F(TemplateFileTest, ZeroCountReadsNoRecords) {
    layout_.Place({1, 1, 0}, Mod(0));
    const std::string bytes =
        Bytes().Str(test_support::MTF_MAGIC).I32s({3, 5, 1, 0, 7, 0, 0, 0, 1}).str();
    ASSERT_TRUE(ReadFile(bytes, layout_));
    EXPECT_EQ(layout_.bounds.size, (GridPos{3, 5, 1}));
    EXPECT_EQ(layout_.FilledCount(), 0);
}

struct BadFile {
    const char* what;
    std::string bytes;
    std::string reason_part;
};

TEST_F(TemplateFileTest, RefusesBadFilesAndKeepsEverything) {
    // The records start at byte 50 and take 20 bytes each, so this file has 90 bytes. The cut
    // cases below shorten it at chosen points.
    const std::string good = Mtf(4, 4, 2, {{7, 0, 0, 0, 1}, {5, 1, 1, 0, 0}});
    const auto header = [](std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t n) {
        return Bytes().Str(test_support::MTF_MAGIC).I32s({x, y, z, n});
    };
    // The offsets in the reasons name where a field starts, not where the data ends. A cut at 40
    // falls inside y, but the reason gives 34, where the grid size begins. Records count from 0,
    // so record 1 starts at 50 + 20 = 70.
    const BadFile cases[] = {
        {"wrong magic", Bytes().Str("KORVANE TECHNOLOGY, MTF (2.0)").I32s({4, 4, 2, 0}).str(),
         "magic"},
        {"descriptor magic", Bytes().Str(test_support::MMD_MAGIC).I32s({4, 4, 2, 0}).str(),
         "magic"},
        {"empty file", "", "magic"},
        {"cut inside the magic", good.substr(0, 10), "magic"},
        {"cut inside the grid size", good.substr(0, 40), "offset 34"},
        {"cut inside the record count", good.substr(0, 48), "offset 46"},
        {"cut inside a record", good.substr(0, 50 + 20 + 7), "record count 2"},
        {"last record one byte short", good.substr(0, good.size() - 1), "record count 2"},
        {"record count beyond the data", header(4, 4, 2, 1000000).I32s({7, 0, 0, 0, 1}).str(),
         "record count 1000000"},
        {"grid size 0", header(0, 4, 2, 0).str(), "grid size"},
        {"grid size negative", header(4, -4, 2, 0).str(), "grid size"},
        {"grid size above the limit", header(4, 4, 5000, 0).str(), "grid size"},
        {"too many cells in all", header(1024, 1024, 1024, 0).str(), "grid size"},
        {"origin outside the grid", header(4, 4, 2, 1).I32s({7, 4, 0, 0, 1}).str(),
         "outside the grid"},
        {"origin below the grid", header(4, 4, 2, 1).I32s({7, 0, -1, 0, 1}).str(),
         "outside the grid"},
        {"module cells past the grid", header(4, 4, 2, 1).I32s({3, 3, 0, 0, 1}).str(),
         "outside the grid"},
        {"module cells above the grid", header(4, 4, 2, 1).I32s({3, 0, 0, 1, 1}).str(),
         "outside the grid"},
        {"opening neighbour outside the grid", header(4, 4, 2, 1).I32s({5, 0, 2, 0, 1}).str(),
         "outside the grid"},
        // A negative count was read as none: the client wrote an empty map and passed.
        {"negative record count", header(4, 4, 2, -1).I32s({7, 0, 0, 0, 1}).str(),
         "negative record count -1"},
        {"lowest record count", header(4, 4, 2, -2147483647 - 1).str(), "negative record count"},
        // Records at one origin: one was placed, the others dropped without a word.
        {"three records at one origin",
         header(4, 4, 2, 3).I32s({7, 1, 1, 0, 1, 7, 1, 1, 0, 0, 7, 1, 1, 0, 0}).str(),
         "record 1 at offset 70 places module 7 at (1, 1, 0), over a cell an earlier record fills"},
        {"a module over another's cell", header(4, 4, 2, 2).I32s({3, 1, 1, 0, 1, 7, 2, 1, 1, 0}).str(),
         "over a cell an earlier record fills"},
        {"second record bad after a good one",
         header(4, 4, 2, 2).I32s({7, 0, 0, 0, 1, 5, 3, 3, 0, 0}).str(), "record 1"},
    };
    for (const BadFile& c : cases) {
        // Set up anew for each case, with a size no file here uses and a crossing whose four
        // openings leave marks. A partly applied read would then show in the size, the cells or
        // the marks.
        SetSize({3, 3, 1});
        layout_.Place({1, 1, 0}, Mod(2));
        const Snapshot before = Snap(layout_);
        std::string reason;
        EXPECT_FALSE(ReadFile(c.bytes, layout_, &reason)) << c.what;
        // Holds even where the first record is good and the second is bad, so no record may reach
        // the caller's template before all have passed.
        EXPECT_EQ(Snap(layout_), before) << c.what;
        EXPECT_NE(reason.find(c.reason_part), std::string::npos)
            << c.what << ": reason was \"" << reason << "\"";
        EXPECT_NE(reason.find("sample.mtf"), std::string::npos) << c.what << ": " << reason;
    }
}

TEST_F(TemplateFileTest, MissingFileLeavesTheTemplate) {
    layout_.Place({1, 1, 0}, Mod(0));
    const Snapshot before = Snap(layout_);
    TemplateFile file;
    // Calls Read directly, because ReadFile would first create the file.
    const Status read = file.Read(dir_ / "absent.mtf", layout_, foundry_);
    EXPECT_FALSE(read);
    EXPECT_NE(read.Text().find("absent.mtf"), std::string::npos) << read.Text();
    EXPECT_EQ(Snap(layout_), before);
}

TEST_F(TemplateFileTest, WriteFailsIntoAMissingDirectory) {
    bool log_written = false;
    // The callback stands in for the log step of a write. It must not run when the template file
    // itself could not be written.
    TemplateFile file([&](const std::string&, const std::vector<Cell>&) { log_written = true; });
    const Status written = file.Write(dir_ / "absent/sample.mtf", layout_);
    EXPECT_FALSE(written);
    // The path as messages show it.
    EXPECT_NE(written.Text().find(platform::DisplayPath(dir_ / "absent/sample.mtf")),
              std::string::npos)
        << written.Text();
    EXPECT_FALSE(log_written);
}

TEST_F(TemplateFileTest, WriteOfAFreshTemplateHasNoRecords) {
    // A template without Init is still writable and gives a bare header with no records.
    Template fresh;  // never sized
    TemplateFile file;
    ASSERT_TRUE(file.Write(path_, fresh));
    EXPECT_TRUE(file.Origins().empty());
    EXPECT_EQ(ReadBytes(path_).size(), 50u);
}

}  // namespace
