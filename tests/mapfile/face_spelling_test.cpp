// The face-line spellings level editors write, read by both readers of the
// map library: the model (MapGeometry) and the line reader the client copies
// prefabs with (MapLine). Each written face reads back the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapfile/map_geometry.h"
#include "mapfile/map_line.h"
#include "tests/support/succeeded.h"

namespace {

// Feeds each face line to two independent readers and compares what they take from it with one
// table row. MapGeometry parses the line inside a small map, then writes the face and parses it
// again, which shows that nothing is lost on the way through text. MapLine works on the bare line,
// splitting off the nine point numbers and keeping the rest as text. A separate test gives
// MapGeometry malformed faces and checks the start of each error message.
struct FaceCase {
    const char* name;
    std::string line;
    bool valve220;
    // The plain numbers after the texture name, surface numbers included: five or eight for a
    // standard face, three or six for Valve 220, whose bracketed axes are kept apart.
    std::vector<double> params;
    std::vector<double> axes;  // u then v, with offsets; Valve 220 only
    bool has_surface;
    // The last three numbers as integers, or 0 when the line ends without them.
    int contents, flags, value;
    // What the line reader takes as the tail after the nine numbers.
    std::string tail;
};

class FaceSpelling : public ::testing::TestWithParam<FaceCase> {};

MapFace ReadFace(const std::string& line) {
    MapGeometry map;
    EXPECT_TRUE(Succeeded(map.Parse("{\n\"classname\" \"worldspawn\"\n{\n" + line + "\n}\n}\n", "f.map")));
    // A failed EXPECT does not stop the helper, so missing parts are caught here before they are
    // indexed. The caller then compares an empty face and fails there.
    if (map.entities.empty() || map.entities[0].brushes.empty() ||
        map.entities[0].brushes[0].faces.empty())
        return {};
    return map.entities[0].brushes[0].faces[0];
}

TEST_P(FaceSpelling, ReadsAndWritesBack) {
    const FaceCase& c = GetParam();
    const MapFace p = ReadFace(c.line);
    EXPECT_EQ(p.points[0], (Vec3{0, 0, 0}));
    EXPECT_EQ(p.points[1], (Vec3{0, 1, 0}));
    EXPECT_EQ(p.points[2], (Vec3{0, 0, 1}));
    EXPECT_EQ(p.texture, "e1u1/floor1_3");
    EXPECT_EQ(p.valve220, c.valve220);
    // Compared exactly, which works because the numbers in the table, such as 0.5 and 4294967295,
    // have exact double values.
    EXPECT_EQ(p.texture_params, c.params);
    // A standard face has no axes in its text, so the array is checked only for Valve 220.
    if (c.valve220) {
        const std::vector<double> axes(&p.axes[0][0], &p.axes[0][0] + 8);
        EXPECT_EQ(axes, c.axes);
    }
    EXPECT_EQ(p.has_surface, c.has_surface);
    EXPECT_EQ(p.contents, c.contents);
    EXPECT_EQ(p.flags, c.flags);
    EXPECT_EQ(p.value, c.value);
    // The two lines that open the entity and the brace of the brush come before the face.
    EXPECT_EQ(p.line, 4);

    // Written one face a line, in its own spelling, it reads back the same.
    MapGeometry one;
    one.entities.resize(1);
    one.entities[0].keys = {{"classname", "worldspawn"}};
    one.entities[0].brushes.resize(1);
    // The parsed face is put into a map built by hand, so the text written below comes from the
    // stored fields and not from the original line.
    one.entities[0].brushes[0].faces = {p};
    const std::string written = one.Write();
    MapGeometry again;
    ASSERT_TRUE(Succeeded(again.Parse(written, "w.map"))) << "\n" << written;
    const MapFace& q = again.entities[0].brushes[0].faces[0];
    EXPECT_EQ(q.valve220, p.valve220) << written;
    EXPECT_EQ(q.texture_params, p.texture_params) << written;
    // A second round must give the same text, so saving a map repeatedly does not make it drift.
    EXPECT_EQ(again.Write(), written);
    // With a single face in the map exactly one of these two can hold, according to its spelling.
    EXPECT_EQ(again.HasValve220Faces(), c.valve220);
    EXPECT_EQ(again.HasStandardFaces(), !c.valve220);

    // The line reader finds the nine numbers and carries the rest along.
    const std::string_view trimmed = MapLine::Trim(c.line);
    // Classify is given the trimmed line, so leading tabs do not hide the opening parenthesis.
    EXPECT_EQ(MapLine::Classify(trimmed), MapLine::Kind::Plane);
    MapLine::Plane plane;
    MapLine::SplitPlane(trimmed, plane);
    EXPECT_EQ(plane.count, 9u);
    // One digit for each coordinate of the three points (0 0 0), (0 1 0) and (0 0 1), in reading
    // order.
    const char* const points = "000010001";
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(MapLine::ReadNumber(plane.numbers[i]).whole, points[i] - '0') << i;
    // The tail is text cut from the trimmed line: it keeps tabs, tight brackets and comments as
    // written, while the model drops the comments. In the Tabs case the tab before the texture
    // stays and the one at the end of the line is gone.
    EXPECT_EQ(plane.Tail(trimmed), c.tail);
}

// Surface data is recognised by three extra numbers at the end. In the unsigned case the flags
// 4294967295 stay as written in params but become -1 as an int, which has the same 32 bits. The
// case names become test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    MapText, FaceSpelling,
    ::testing::Values(
        FaceCase{"Standard",
                 "( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) e1u1/floor1_3 0 0 0 1 1",
                 false,
                 {0, 0, 0, 1, 1},
                 {},
                 false, 0, 0, 0,
                 " e1u1/floor1_3 0 0 0 1 1"},
        FaceCase{"StandardWithSurface",
                 "( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) e1u1/floor1_3 16 -8 90 0.5 2 32 1 300",
                 false,
                 {16, -8, 90, 0.5, 2, 32, 1, 300},
                 {},
                 true, 32, 1, 300,
                 " e1u1/floor1_3 16 -8 90 0.5 2 32 1 300"},
        FaceCase{"StandardUnsignedFlags",
                 "( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) e1u1/floor1_3 0 0 0 1 1 0 4294967295 0",
                 false,
                 {0, 0, 0, 1, 1, 0, 4294967295.0, 0},
                 {},
                 true, 0, -1, 0,
                 " e1u1/floor1_3 0 0 0 1 1 0 4294967295 0"},
        FaceCase{"Valve220",
                 "( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) e1u1/floor1_3 [ 0 1 0 16 ] [ 0 0 -1 8.5 ] 0 1 1",
                 true,
                 {0, 1, 1},
                 {0, 1, 0, 16, 0, 0, -1, 8.5},
                 false, 0, 0, 0,
                 " e1u1/floor1_3 [ 0 1 0 16 ] [ 0 0 -1 8.5 ] 0 1 1"},
        FaceCase{"Valve220WithSurface",
                 "( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) e1u1/floor1_3 [ 1 0 0 0 ] [ 0 -1 0 0 ] 45 0.5 0.5 "
                 "8 16 0",
                 true,
                 {45, 0.5, 0.5, 8, 16, 0},
                 {1, 0, 0, 0, 0, -1, 0, 0},
                 true, 8, 16, 0,
                 " e1u1/floor1_3 [ 1 0 0 0 ] [ 0 -1 0 0 ] 45 0.5 0.5 8 16 0"},
        FaceCase{"Valve220BracketsTight",
                 "(0 0 0) (0 1 0) (0 0 1) e1u1/floor1_3 [1 0 0 0] [0 1 0 0] 0 1 1",
                 true,
                 {0, 1, 1},
                 {1, 0, 0, 0, 0, 1, 0, 0},
                 false, 0, 0, 0,
                 " e1u1/floor1_3 [1 0 0 0] [0 1 0 0] 0 1 1"},
        FaceCase{"CommentAfterTheFace",
                 "( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) e1u1/floor1_3 0 0 0 1 1 // the floor",
                 false,
                 {0, 0, 0, 1, 1},
                 {},
                 false, 0, 0, 0,
                 " e1u1/floor1_3 0 0 0 1 1 // the floor"},
        FaceCase{"CommentRightAfterANumber",
                 "( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) e1u1/floor1_3 0 0 0 1 1// (the floor)",
                 false,
                 {0, 0, 0, 1, 1},
                 {},
                 false, 0, 0, 0,
                 " e1u1/floor1_3 0 0 0 1 1// (the floor"},
        FaceCase{"Tabs",
                 "\t(\t0\t0\t0\t)\t(0\t1\t0)\t( 0 0 1 )\te1u1/floor1_3\t0\t0\t0\t1\t1\t",
                 false,
                 {0, 0, 0, 1, 1},
                 {},
                 false, 0, 0, 0,
                 "\te1u1/floor1_3\t0\t0\t0\t1\t1"}),
    [](const ::testing::TestParamInfo<FaceCase>& info) { return std::string(info.param.name); });

// Each face breaks one rule: a missing second axis, an axis with three numbers, one with five, and
// a fraction where a surface number must be whole.
TEST(MapText, FaceSpellingMistakesNameTheirLine) {
    struct Case {
        const char* face;
        const char* error;
    } cases[] = {
        {"( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) t [ 1 0 0 0 ] 0 1 1", "f.map:4: expected '[' to open the v"},
        {"( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) t [ 1 0 0 ] [ 0 1 0 0 ] 0 1 1",
         "f.map:4: expected a number in a texture axis"},
        {"( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) t [ 1 0 0 0 0 ] [ 0 1 0 0 ] 0 1 1",
         "f.map:4: expected ']' after a texture axis"},
        {"( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) t 0 0 0 1 1 0.5 0 0",
         "f.map:4: the face's contents, flags and value must be whole numbers, found 0.5"},
    };
    for (const Case& c : cases) {
        // A new map for each case, so nothing read before an error reaches the next one.
        MapGeometry map;
        const std::string error =
            map.Parse(std::string("{\n\"classname\" \"worldspawn\"\n{\n") + c.face + "\n}\n}\n", "f.map")
                .Text();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The file name and line must lead the message, and more text may follow.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.face << " gave " << error;
    }
}

}  // namespace
