// The indentation of a written map: prefixes by brace depth, lines kept
// whole, and a second pass that changes nothing.
#include "mapfile/map_writer.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(MapIndent, IndentsKeysBrushBracesAndPlanesByDepth) {
    EXPECT_EQ(MapWriter::Indented(FLAT), INDENTED);
    EXPECT_EQ(MapWriter::Indented(INDENTED), INDENTED);
    EXPECT_EQ(MapWriter::Indented(""), "");
}

TEST(MapIndent, OnlyTheFirstCharacterAndTheDepthCount) {
    // A key inside a brush and a plane outside one get no prefix; the "}" that
    // closes the world gets none; the last line may lack its line feed.
    EXPECT_EQ(MapWriter::Indented("{\n( 1 2 3 )\n{\n\"k\" \"v\"\n}\n}\n{\n\"a\" \"b\"\n}"),
              "{\n( 1 2 3 )\n {\n\"k\" \"v\"\n }\n}\n{\n  \"a\" \"b\"\n}");
    // Lines of other kinds, and lines already indented, are left as they are.
    EXPECT_EQ(MapWriter::Indented("{\n// note\n\n   {\n}\n"), "{\n// note\n\n   {\n}\n");
}

TEST(MapIndent, LongLinesStayWhole) {
    const std::string value(2000, '(');
    const std::string text = "{\n\"message\" \"" + value + "\"\n{\n( 0 0 0 ) " + value + "\n}\n}\n";
    EXPECT_EQ(MapWriter::Indented(text),
              "{\n  \"message\" \"" + value + "\"\n {\n  ( 0 0 0 ) " + value + "\n }\n}\n");
}

}  // namespace
