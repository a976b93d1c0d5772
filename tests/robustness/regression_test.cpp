// Faults that fuzzing found, each pinned by a small test named after it. The
// inputs themselves stay in fuzz/findings/ and are replayed by FuzzReplay.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "foundation/descriptor_reader.h"
#include "foundation/descriptor_writer.h"
#include "foundation/config.h"
#include "growth/template.h"
#include "growth/template_file.h"
#include "platform/profile.h"
#include "tests/support/temp_dir.h"

namespace {

// A key added to a section whose last line ends in a bare carriage return (a
// file cut inside a CR LF, or written with old line ends) went onto that same
// line, so it never read back although the write reported success.
TEST(ProfileRegression, KeyAddedAfterALineEndingInACarriageReturnReadsBack) {
    struct Case {
        const char* name;
        const char* text;
        const char* section;
    };
    const Case cases[] = {
        {"into the last section", "[globals]\nx=1\r", "globals"},
        {"as a new section", "[globals]\nx=1\r", "template_settings"},
        {"a CR LF file cut after its CR", "[globals]\r\nx=1\r", "globals"},
        {"a new section after a CR LF file cut after its CR", "[globals]\r\nx=1\r",
         "template_settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string updated = platform::ProfileUpdate(c.text, c.section, "y", "2");
        EXPECT_EQ(platform::ProfileLookup(updated, c.section, "y"), "2") << updated;
        EXPECT_EQ(platform::ProfileLookup(updated, "globals", "x"), "1") << updated;
        const std::string text = c.text;
        EXPECT_EQ(updated.compare(0, text.size(), text), 0)
            << "the bytes before the new key changed: " << updated;
        EXPECT_EQ(updated[text.size()], '\n') << "the last line got more than its line feed";

        TempDir dir;
        const std::string path = dir.Write("Velloran.INI", c.text);
        ASSERT_TRUE(platform::WritePrivateProfileString(c.section, "y", "2", path));
        EXPECT_EQ(platform::GetPrivateProfileString(c.section, "y", "", path), "2");
    }
}

// A shared foundry's descriptor may hold a cell offset at the end of the int32
// range; moving it to an origin cell overflowed. It must simply lie outside.
TEST(TemplateRegression, CellOffsetAtTheEndOfTheInt32RangeLiesOutsideTheGrid) {
    PrefabModule hostile;
    hostile.id = 10;
    hostile.map_name = "hostile.map";
    hostile.extent = {1, 1, 1};
    for (const GridPos& p : {GridPos{0, 0, 0}, GridPos{INT_MAX, INT_MAX, INT_MAX},
                             GridPos{INT_MIN, INT_MIN, INT_MIN}}) {
        Cell c;
        c.pos = p;
        c.openings = OPEN_POS_X;
        hostile.cells.push_back(c);
    }
    Template layout;
    layout.Init({4, 4, 1});
    EXPECT_FALSE(layout.Fits({1, 1, 0}, hostile));
    layout.Place({3, 3, 0}, hostile);
    EXPECT_EQ(layout.FilledCount(), 1);

    // The same module named by a template file is refused, the layout kept.
    Foundry foundry;
    foundry.modules.push_back(hostile);
    TempDir dir;
    std::string bytes("\x1e\0\0\0KORVANE TECHNOLOGY, MTF (1.0)\0", 34);
    auto int32 = [&bytes](std::int32_t v) {
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    for (std::int32_t v : {4, 4, 1, 1, 10, 1, 1, 0, 1}) int32(v);
    const std::string path = dir.Write("sample.mtf", bytes);
    TemplateFile file;
    const Status read = file.Read(path, layout, foundry);
    EXPECT_FALSE(read);
    EXPECT_NE(read.Message().find("reaching outside the grid"), std::string::npos) << read.Text();
    EXPECT_EQ(read.File(), path);
    EXPECT_EQ(layout.FilledCount(), 1);
}

// A map name that resolves to the foundry folder itself (".", "./") was
// refused as a link out of the foundry; it leaves nothing, and is the
// client's to report as a directory.
TEST(DescriptorRegression, MapNameNamingTheFoundryItselfIsNoLinkOut) {
    TempDir dir;
    dir.Write("foundry/x", "");
    for (const char* name : {".", "./"}) {
        SCOPED_TRACE(name);
        PrefabModule m;
        m.id = 3;
        m.map_name = name;
        m.extent = {1, 1, 1};
        const std::string path = dir.Path("foundry/m.mmd");
        ASSERT_TRUE(DescriptorWriter().Write(path, m));
        PrefabModule read;
        DescriptorReader reader;
        const Status status = reader.Read(path, read);
        EXPECT_TRUE(status) << status.Text();
        EXPECT_EQ(read.map_name, name);
    }
}

}  // namespace
