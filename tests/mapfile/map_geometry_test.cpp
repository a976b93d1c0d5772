/*
 * Feeds small map texts, and one of about a megabyte, through MapGeometry and checks what is kept,
 * which line an error names and where the text stops keeping one item to a line. The brush tests
 * go a step further: BoxText makes a box, ParseBrush wraps it in a world and hands back the parsed
 * brush, and BrushSolid::Build turns its planes into a closed solid or says why it can't. Several
 * inputs are made by cutting or replacing exact pieces of BoxText's output, so these tests depend
 * on its spelling and on the planes through the low corner coming first.
 */
#include "mapfile/map_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "checks/brush_solid.h"
#include "tests/support/box_brush.h"
#include "tests/support/succeeded.h"
#include "tests/support/temp_dir.h"

namespace {

std::string BoxText(double x0, double y0, double z0, double x1, double y1, double z1,
                    bool inward = false) {
    return test_support::BoxBrush(x0, y0, z0, x1, y1, z1, "e1u1/floor1_3", inward);
}

MapBrush ParseBrush(const std::string& brush_text) {
    MapGeometry map;
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    // After a failed parse the test goes on with an empty brush instead of indexing an empty
    // vector.
    EXPECT_TRUE(Succeeded(
        map.Parse("{\n\"classname\" \"worldspawn\"\n" + brush_text + "}\n", "b.map")));
    return map.entities.empty() || map.entities[0].brushes.empty() ? MapBrush{}
                                                                   : map.entities[0].brushes[0];
}

TEST(MapGeometry, ReadsEntitiesKeysBrushesAndDecimalPlanes) {
    const std::string text =
        "// a comment before the first entity\n"
        "{\n"
        "\"classname\" \"worldspawn\"\n"
        "\"message\" \"two words\"\n"
        "{\n"
        "( 64.5 0 0 ) ( 64.5 1 0 ) ( 64.5 0 1 ) e1u1/wall1_1 0 0 0 1 1 0 0 0\n"
        "(0 0 0) (0 0 1) (1 0 0) e1u1/wall1_1 0 0 0 1 1\n"
        "}\n"
        "}\n"
        "{\n"
        "\"classname\" \"light\"\n"
        "\"origin\" \"-32 16.25 24\"\n"
        "}\n";
    MapGeometry map;
    ASSERT_TRUE(Succeeded(map.Parse(text, "a.map")));
    ASSERT_EQ(map.entities.size(), 2u);
    const MapEntity& world = map.entities[0];
    EXPECT_EQ(world.line, 2);
    EXPECT_EQ(world.ClassName(), "worldspawn");
    ASSERT_NE(world.Value("message"), nullptr);
    EXPECT_EQ(*world.Value("message"), "two words");
    ASSERT_EQ(world.brushes.size(), 1u);
    const MapBrush& b = world.brushes[0];
    EXPECT_EQ(b.line, 5);
    ASSERT_EQ(b.faces.size(), 2u);
    EXPECT_EQ(b.faces[0].points[0], (Vec3{64.5, 0, 0}));
    EXPECT_EQ(b.faces[0].texture, "e1u1/wall1_1");
    // Five numbers are the usual count, as on the second plane; the three extra ones on this line
    // must be kept too.
    EXPECT_EQ(b.faces[0].texture_params.size(), 8u);
    EXPECT_EQ(b.faces[1].points[2], (Vec3{1, 0, 0}));  // no blanks inside parentheses
    EXPECT_EQ(b.faces[1].line, 7);
    EXPECT_EQ(map.World(), &map.entities[0]);
    Vec3 origin;
    ASSERT_TRUE(map.entities[1].Origin(origin));
    EXPECT_EQ(origin, (Vec3{-32, 16.25, 24}));
    // 0 means that no line breaks the layout, since lines count from 1. The comment line doesn't
    // count as a break.
    EXPECT_EQ(map.FirstLayoutBreak(), 0);
}

TEST(MapGeometry, WriteGivesTextThatParsesToTheSameMap) {
    MapGeometry map;
    ASSERT_TRUE(Succeeded(map.Parse("{ \"classname\" \"worldspawn\" " + BoxText(0, 0, 0, 64.5, 32, 16) +
                              "}\n{\"classname\" \"light\" \"origin\" \"1 2 3\"}",
                          "a.map")));
    const std::string written = map.Write();
    // The plane through the high corner (64.5 32 16) has its other two points one unit along y and
    // along x, giving 33 and 65.5. Only the fractional coordinate is written with a decimal point.
    EXPECT_NE(
        written.find("( 64.5 32 16 ) ( 64.5 33 16 ) ( 65.5 32 16 ) e1u1/floor1_3 0 0 0 1 1\n"),
        std::string::npos)
        << written;
    MapGeometry again;
    ASSERT_TRUE(Succeeded(again.Parse(written, "b.map")));
    // The first input had braces, keys and values sharing lines, so it can't be compared with the
    // output. Written text must instead be a fixed point: reading and writing it again changes
    // nothing.
    EXPECT_EQ(again.Write(), written);
    EXPECT_EQ(again.FirstLayoutBreak(), 0);  // written one item per line
}

// Sharing a line isn't an error: each text parses, and only the first offending line is noted. A
// key whose value stands on the next line counts as well, and is noted at the key, so the third
// case gives 2 and not 3.
TEST(MapGeometry, NotesItemsSharingALine) {
    struct Case {
        const char* text;
        int line;
    } cases[] = {
        {"{\n\"classname\" \"worldspawn\" }\n", 2},
        {"{ \"classname\" \"worldspawn\"\n}\n", 1},
        {"{\n\"classname\"\n\"worldspawn\"\n}\n", 2},
        {"{\n{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) t 0 0 0 1 1 ( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 ) t\n}\n}\n",
         3},
    };
    for (const Case& c : cases) {
        MapGeometry map;
        ASSERT_TRUE(Succeeded(map.Parse(c.text, "a.map"))) << c.text;
        EXPECT_EQ(map.FirstLayoutBreak(), c.line) << c.text;
        int checked = 0;  // a check that keeps nothing sees the same
        EXPECT_TRUE(Succeeded(MapGeometry::Check(c.text, "a.map", &checked))) << c.text;
        EXPECT_EQ(checked, c.line) << c.text;
    }
}

TEST(MapGeometry, ErrorsNameFileAndLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"\"classname\" \"worldspawn\"\n", "a.map:1: expected '{' to open an entity"},
        {"{\n\"classname\" \"worldspawn\"\n", "a.map:3: entity opened on line 1 is not closed"},
        {"{\n\"classname\"\n}\n", "a.map:3: expected the value of key \"classname\""},
        {"{\n\"message\" \"no end\n}\n", "a.map:2: string not closed on its line"},
        {"{\n{\n( 0 0 ) ( 0 1 0 ) ( 0 0 1 ) t\n}\n}\n", "a.map:3: expected a number"},
        {"{\n{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 )\n}\n}\n", "a.map:4: expected a texture name"},
        {"{\n{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) t 0 x\n}\n}\n",
         "a.map:3: expected a texture parameter"},
        {"{\n{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) t\n", "a.map:4: brush opened on line 2"},
        {"{\n{\npatchDef2\n}\n}\n", "a.map:3: 'patchDef2' is not part of"},
        {"{\n{\n( 0 0 nan ) ( 0 1 0 ) ( 0 0 1 ) t\n}\n}\n", "a.map:3: expected a number"},
    };
    for (const Case& c : cases) {
        MapGeometry map;
        const Status parsed = map.Parse(c.text, "a.map");
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with the expected text.
        EXPECT_EQ(parsed.Text().rfind(c.error, 0), 0u) << c.text << " gave " << parsed.Text();
        // A failed parse leaves no entities, even when the error comes after an entity was opened.
        EXPECT_TRUE(map.entities.empty());
        // Check must refuse the same texts with the same words and line as Parse; a null pointer
        // means that the layout break isn't wanted.
        const Status checked = MapGeometry::Check(c.text, "a.map", nullptr);
        EXPECT_EQ(checked.Text(), parsed.Text()) << c.text;
        EXPECT_EQ(checked.Line(), parsed.Line()) << c.text;
        EXPECT_GT(parsed.Line(), 0) << c.text;
    }
    // A token of 100 KB was echoed whole: it is named by its start and length.
    const std::string word(100000, 'w');
    MapGeometry map;
    EXPECT_EQ(map.Parse("{\n{\n( 0 0 " + word + " ) ( 0 1 0 ) ( 0 0 1 ) t\n}\n}\n", "a.map").Text(),
              "a.map:3: expected a number in a plane point, found '" + word.substr(0, 64) +
                         "... (100000 characters)'");
}

TEST(MapGeometry, LoadNamesAMissingFile) {
    MapGeometry map;
    // Only the part up to "cannot read: " is compared, so the reason that follows may differ
    // between systems.
    EXPECT_EQ(map.Load("/nonexistent/x.map").Text().rfind("/nonexistent/x.map: cannot read: ", 0),
              0u);
}

// Everything a reading keeps, lines included.
std::string Everything(const MapGeometry& map) {
    std::string out = map.Write() + "break " + std::to_string(map.FirstLayoutBreak()) + "\n";
    for (const MapEntity& e : map.entities) {
        out += std::to_string(e.line) + ":";
        for (const MapBrush& b : e.brushes) {
            out += " " + std::to_string(b.line);
            for (const MapFace& f : b.faces) out += "," + std::to_string(f.line);
        }
        out += "\n";
    }
    return out;
}

TEST(MapGeometry, ALargeFileReadOnThreadsReadsAsInOnePass) {
    // A world of 6,000 boxes (about 1 MB, so that it is read in parts), a
    // door of boxes with a key after them, and a light after each 500 boxes.
    auto world = [](int from, int to) {
        std::string text;
        // Boxes are 4 wide and start 8 apart, so each index gives a text of its own and a single
        // box can be found again by searching for it.
        for (int i = from; i < to; ++i) text += BoxText(i * 8, 0, 0, i * 8 + 4, 4, 4);
        return text;
    };
    // The head leaves the world open and the tail goes on inside it, so the two make a valid map
    // only when joined directly. The failing cases below come from what is put between them or
    // left off the end.
    const std::string head = "{\n\"classname\" \"worldspawn\"\n" + world(0, 3000);
    const std::string tail = world(3000, 6000) + "\"message\" \"late\"\n}\n{\n\"classname\" " +
                             "\"func_door\"\n" + world(0, 300) + "\"speed\" \"50\"\n}\n" +
                             test_support::PointEntity("light", "0 0 64");
    std::string crlf;
    for (const char c : head + tail) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Box 5000 starts at x = 40000. The door repeats only boxes 0 to 299, so the search from the
    // end finds the one in the world, deep in the text.
    const std::string late_box = BoxText(5000 * 8, 0, 0, 5000 * 8 + 4, 4, 4);
    std::string shared_line = head + tail, bad_number = head + tail;
    shared_line.replace(shared_line.rfind(late_box), late_box.size(),
                        "{ " + late_box.substr(2));  // a brace and a plane on one line
    // The four characters replaced are the brace, its line feed, the parenthesis and a blank. The
    // first coordinate becomes "x40000", which is no number, and no line moves.
    bad_number.replace(bad_number.rfind(late_box), 4, "{\n( x");
    struct Case {
        const char* what;
        std::string text;
        bool reads;
    } cases[] = {
        {"plain", head + tail, true},
        {"CR LF line ends and a byte-order mark", "\xEF\xBB\xBF" + crlf, true},
        {"a layout break late in the file", shared_line, true},
        {"a bad number late in the file", bad_number, false},
        {"the last entity not closed", head + world(3000, 6000), false},
        {"a brush outside any entity", head + "}\n" + tail, false},
        {"a brush not closed before the next", head + "{\n" + tail, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.Write("big.map", c.text);
        MapGeometry one, parts;
        // The second argument is all that differs between the two readings, so any difference in
        // text, line or content comes from reading in parts.
        const Status read_once = one.Load(path, 1), read_in_parts = parts.Load(path, 8);
        EXPECT_EQ(static_cast<bool>(read_once), c.reads) << c.what << ": " << read_once.Text();
        EXPECT_EQ(read_in_parts.Text(), read_once.Text()) << c.what;
        EXPECT_EQ(read_in_parts.Line(), read_once.Line()) << c.what;
        // The first line that differs (a whole megabyte would swamp the report).
        const std::string a = Everything(parts), b = Everything(one);
        // Both ends are given because the two strings may differ in length; the search then stops
        // at the end of the shorter one.
        const std::size_t at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
        const std::size_t line = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
        EXPECT_TRUE(a == b) << c.what << ": in parts \"" << a.substr(line, 80) << "\", in one pass \""
                            << b.substr(line, 80) << "\"";
    }
}

TEST(BrushSolid, BoxInTheEditorWindingEnclosesItsBox) {
    BrushSolid solid;
    ASSERT_TRUE(Succeeded(solid.Build(ParseBrush(BoxText(16, -32, 0, 48, 32, 8.5)))));
    EXPECT_EQ(solid.low, (Vec3{16, -32, 0}));
    EXPECT_EQ(solid.high, (Vec3{48, 32, 8.5}));
    for (const auto& face : solid.faces) EXPECT_EQ(face.size(), 4u);
    EXPECT_TRUE(solid.Contains({20, 0, 4}));
    EXPECT_FALSE(solid.Contains({16, 0, 4}));  // on a face is not inside
    // The second argument is a margin the point must keep from the faces. This point is 4 from the
    // face at x = 16, so a margin of 5 shuts it out.
    EXPECT_FALSE(solid.Contains({20, 0, 4}, 5));
    EXPECT_FALSE(solid.Contains({50, 0, 4}));
}

TEST(BrushSolid, CutsAWedgeWithASlopedPlane) {
    // A box whose +x face is replaced by a slope through (0 0 64) and (64 0 0).
    std::string box = BoxText(0, 0, 0, 64, 64, 64);
    // The first two points are enough to pick out the +x plane, as the other planes through this
    // corner go on differently. The replacement stops before the line feed, so the closing brace
    // stays on its own line.
    const std::size_t last = box.rfind("( 64 64 64 ) ( 64 64 65 )");
    box.replace(last, box.find('\n', last) - last, "( 64 0 0 ) ( 0 0 64 ) ( 64 1 0 ) t");
    BrushSolid solid;
    ASSERT_TRUE(Succeeded(solid.Build(ParseBrush(box))));
    EXPECT_NEAR(solid.high.x, 64, 1e-6);
    // The slope is the plane x + z = 64: here the sum is 20, below it, and for the next point it
    // is 100, beyond it.
    EXPECT_TRUE(solid.Contains({10, 32, 10}));
    EXPECT_FALSE(solid.Contains({50, 32, 50}));
}

TEST(BrushSolid, RefusesBrushesThatEncloseNothing) {
    struct Case {
        std::string text;
        const char* why;
    };
    std::string open = BoxText(0, 0, 0, 64, 64, 64);
    // This cuts to the end of the text, closing brace included, so the brace is put back below.
    open.erase(open.find("( 64 64 64 )"));  // drop +z, +y and +x
    open += "}\n";
    std::string collinear = BoxText(0, 0, 0, 64, 64, 64);
    // 29 is the length of the three points replaced: nine characters each and two blanks. The new
    // points all lie on the y axis and so define no plane.
    collinear.replace(collinear.find("( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 )"), 29,
                      "( 0 0 0 ) ( 0 1 0 ) ( 0 2 0 )");
    const Case cases[] = {
        {BoxText(0, 0, 0, 64, 64, 64, true), "encloses nothing"},
        {open, "a brush needs at least four planes"},
        {collinear, "line 4 has its three points on one line"},
    };
    for (const Case& c : cases) {
        BrushSolid solid;
        const std::string why = solid.Build(ParseBrush(c.text)).Text();
        EXPECT_NE(why.find(c.why), std::string::npos) << c.text << why;
    }
    // Four planes that leave the solid open toward +x.
    std::string four = BoxText(0, 0, 0, 64, 64, 64);
    four.erase(four.find("( 64 64 64 )"));
    // Four planes pass the count check, so the refusal must come from building the solid: y is
    // held between 0 and 64, but x and z have only a lower bound.
    four += "( 64 64 64 ) ( 65 64 64 ) ( 64 64 65 ) t\n}\n";  // -x -y -z +y only
    BrushSolid solid;
    const std::string why = solid.Build(ParseBrush(four)).Text();
    EXPECT_NE(why.find("open"), std::string::npos) << why;
}

}  // namespace
