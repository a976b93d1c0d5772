// The indentation pass: prefixes by brace depth, lines read whole, the file
// replaced whole, and a second pass that changes nothing.
#include "client/map_indenter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/platform_skip.h"

namespace {

const std::string FLAT =
    "{\n"
    "\"classname\" \"worldspawn\"\n"
    "{\n"
    "( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) a 0 0 0 1 1\n"
    "( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 ) a 0 0 0 1 1\n"
    "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) a 0 0 0 1 1\n"
    "}\n"
    "}\n";
const std::string INDENTED =
    "{\n"
    "  \"classname\" \"worldspawn\"\n"
    " {\n"
    "  ( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) a 0 0 0 1 1\n"
    "  ( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 ) a 0 0 0 1 1\n"
    "  ( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) a 0 0 0 1 1\n"
    " }\n"
    "}\n";

TEST(MapIndenter, IndentsKeysBrushBracesAndPlanesByDepth) {
    EXPECT_EQ(MapIndenter::IndentText(FLAT), INDENTED);
    EXPECT_EQ(MapIndenter::IndentText(INDENTED), INDENTED);
    EXPECT_EQ(MapIndenter::IndentText(""), "");
}

TEST(MapIndenter, OnlyTheFirstCharacterAndTheDepthCount) {
    // A key inside a brush and a plane outside one get no prefix; the "}" that
    // closes the world gets none; the last line may lack its line feed.
    EXPECT_EQ(MapIndenter::IndentText("{\n( 1 2 3 )\n{\n\"k\" \"v\"\n}\n}\n{\n\"a\" \"b\"\n}"),
              "{\n( 1 2 3 )\n {\n\"k\" \"v\"\n }\n}\n{\n  \"a\" \"b\"\n}");
    // Lines of other kinds, and lines already indented, are left as they are.
    EXPECT_EQ(MapIndenter::IndentText("{\n// note\n\n   {\n}\n"), "{\n// note\n\n   {\n}\n");
}

TEST(MapIndenter, LongLinesStayWhole) {
    const std::string value(2000, '(');
    const std::string text = "{\n\"message\" \"" + value + "\"\n{\n( 0 0 0 ) " + value + "\n}\n}\n";
    EXPECT_EQ(MapIndenter::IndentText(text),
              "{\n  \"message\" \"" + value + "\"\n {\n  ( 0 0 0 ) " + value + "\n }\n}\n");
}

TEST(MapIndenter, IndentsAFileInPlace) {
    TempDir dir;
    const std::string path = dir.Write("sample.map", FLAT);
    MapIndenter indenter;
    ASSERT_TRUE(indenter.Indent(path)) << indenter.Error();
    // The map is a text file: CR LF line ends on Windows.
    EXPECT_EQ(TempDir::ReadFile(path), test_support::NativeText(INDENTED));
    ASSERT_TRUE(indenter.Indent(path));
    EXPECT_EQ(TempDir::ReadFile(path), test_support::NativeText(INDENTED));

    const std::string empty = dir.Write("empty.map", "");
    ASSERT_TRUE(indenter.Indent(empty));
    EXPECT_EQ(TempDir::ReadFile(empty), "");
}

TEST(MapIndenter, AFileThatCannotBeReadIsLeftAlone) {
    TempDir dir;
    MapIndenter indenter;
    EXPECT_FALSE(indenter.Indent(dir.Path("missing.map")));
    EXPECT_NE(indenter.Error().find("missing.map"), std::string::npos) << indenter.Error();
    EXPECT_FALSE(TempDir::ReadFile(dir.Path("missing.map")).size());
}

TEST(MapIndenter, ReadRawLinesKeepsLineFeeds) {
    std::string text = "{\r\n\"a\" \"b\"\n}";
    MapIndenter indenter;
    indenter.Attach(fmemopen(text.data(), text.size(), "r"));
    std::vector<std::string> lines = {"before"};
    ASSERT_TRUE(indenter.ReadRawLines(lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"before", "{\r\n", "\"a\" \"b\"\n", "}"}));
    EXPECT_FALSE(indenter.ReadRawLines(lines));
}

// Files and texts are indented a piece at a time: lines that span pieces,
// a line longer than a piece and a last line without its line feed come out
// as from the whole text at once.
TEST(MapIndenter, LargeMapsComeOutAsTheWholeText) {
    std::string text;
    for (int i = 0; text.size() < 400000; ++i) {
        text += "{\n\"classname\" \"light\"\n{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) a 0 0 0 1 1\n}\n}\n";
        if (i == 700) text += "{\n\"message\" \"" + std::string(150000, 'x') + "\"\n}\n";
    }
    text += "}";
    const std::string expected = MapIndenter::IndentText(text);
    ASSERT_GT(expected.size(), text.size());

    TempDir dir;
    const std::string path = dir.Write("sample.map", text);
    MapIndenter indenter;
    ASSERT_TRUE(indenter.Indent(path)) << indenter.Error();
    EXPECT_TRUE(TempDir::ReadFile(path) == test_support::NativeText(expected));

    TextFile out;
    ASSERT_TRUE(out.Open(dir.Path("written.map"), "wt"));
    ASSERT_TRUE(MapIndenter::WriteIndented(out, text));
    ASSERT_EQ(out.Close(), 0);
    EXPECT_TRUE(TempDir::ReadFile(dir.Path("written.map")) == test_support::NativeText(expected));
}

}  // namespace
