// Map text a line at a time, the tokenizer's byte-order mark and line ends,
// numbers as the copy reads them, and where a level is placed.
#include "mapfile/map_line.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "mapfile/level_placement.h"
#include "mapfile/map_geometry.h"
#include "mapfile/map_tokenizer.h"
#include "mapfile/map_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_messages.h"
#include "tools/foundry/foundry_tool.h"
#include "tests/support/succeeded.h"

namespace {

// Copies each line into a string of its own, so the result stays valid after the text passed in is
// gone.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    MapLine::ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

TEST(MapLine, LinesEndAtLfCrLfOrALoneCrAndAByteOrderMarkIsSkipped) {
    using L = std::vector<std::string>;
    EXPECT_EQ(Lines(""), L{});
    // Mixes the three line ends in one text. The empty line between two line feeds is kept, and
    // the last line counts although nothing ends it.
    EXPECT_EQ(Lines("\xEF\xBB\xBF{\r\n\"a\" \"b\"\r}\n\nlast"), (L{"{", "\"a\" \"b\"", "}", "", "last"}));
    // The first CR stands alone and ends one empty line; the second forms a pair with the LF and
    // ends another. Counting the pair twice would give three lines, and no further line follows
    // the final end.
    EXPECT_EQ(Lines("\r\r\n"), (L{"", ""}));

    // The model reads the same file, lines counted alike.
    MapGeometry map;
    ASSERT_TRUE(Succeeded(map.Parse("\xEF\xBB\xBF{\r\"classname\" \"worldspawn\"\r{\r( 0 0 0 ) ( 0 1 0 ) "
                          "( 0 0 1 ) t\r}\r}\r",
                          "bom.map")));
    ASSERT_EQ(map.entities.size(), 1u);
    EXPECT_EQ(map.entities[0].brushes[0].faces[0].line, 4);
    EXPECT_EQ(map.FirstLayoutBreak(), 0);
}

// A brace or parenthesis settles the kind whatever follows it, but a quote alone doesn't: the line
// must split into a key and a value, or it is Other.
TEST(MapLine, ClassifiesByTheFirstCharacter) {
    EXPECT_EQ(MapLine::Classify("{ // a comment"), MapLine::Kind::OpenBrace);
    EXPECT_EQ(MapLine::Classify("}"), MapLine::Kind::CloseBrace);
    EXPECT_EQ(MapLine::Classify("\"origin\" \"1 2 3\""), MapLine::Kind::KeyValue);
    EXPECT_EQ(MapLine::Classify("\"unclosed"), MapLine::Kind::Other);
    EXPECT_EQ(MapLine::Classify("(0 0 0)"), MapLine::Kind::Plane);
    EXPECT_EQ(MapLine::Classify("// { ("), MapLine::Kind::Other);
    EXPECT_EQ(MapLine::Classify(""), MapLine::Kind::Other);
    EXPECT_EQ(MapLine::Trim(" \t\v{ x }\f\r\n"), "{ x }");
    MapLine::KeyValue kv;
    const std::string_view line = "\"target\"\t \"door 1\"";
    ASSERT_TRUE(MapLine::SplitKeyValue(line, kv));
    // The parts are asked for with the line they were split from, so the same line has to be
    // passed again. The tab and blank between the strings belong to neither part.
    EXPECT_EQ(kv.Key(line), "target");
    EXPECT_EQ(kv.Value(line), "door 1");
}

// Reads as much of the front as forms a number and ignores the rest, so "+12abc" is 12. Too small
// a number becomes 0 and is Ok, while too large a one is NotFinite. "1234567890123456" keeps its
// exact value but isn't marked integral, so integral false doesn't mean that there is a fraction.
// Without a usable number, integral is true and the value 0.
TEST(MapLine, ReadsNumbersAsTheCopyMovesThem) {
    using S = MapLine::Number::Status;
    struct Case {
        const char* part;
        S status;
        bool integral;
        double value;
    } cases[] = {
        {"64", S::Ok, true, 64},
        {"-0", S::Ok, true, 0},
        {"+12abc", S::Ok, true, 12},
        {"64.5", S::Ok, false, 64.5},
        {"-1.5E1", S::Ok, false, -15},
        {".25", S::Ok, false, 0.25},
        {"1234567890123456", S::Ok, false, 1234567890123456.0},
        {"1e-400", S::Ok, false, 0},
        {"x", S::NoDigits, true, 0},
        {"", S::NoDigits, true, 0},
        {"info", S::NoDigits, true, 0},
        {"nan", S::NotFinite, true, 0},
        {"-NaN", S::NotFinite, true, 0},
        {"inf", S::NotFinite, true, 0},
        {"Infinity", S::NotFinite, true, 0},
        {"1e400", S::NotFinite, true, 0},
        {"-1e400", S::NotFinite, true, 0},
    };
    for (const Case& c : cases) {
        const MapLine::Number n = MapLine::ReadNumber(c.part);
        EXPECT_EQ(n.status, c.status) << c.part;
        EXPECT_EQ(n.integral, c.integral) << c.part;
        EXPECT_EQ(n.Value(), c.value) << c.part;
    }
    // The writers return the number of characters they wrote, and each string is built from that
    // count, so the buffer can be reused without clearing it.
    char text[MapWriter::MAX_NUMBER_TEXT];
    EXPECT_EQ(std::string(text, MapWriter::WriteMoved(text, MapLine::ReadNumber("64.5"), 256)),
              "320.5");
    EXPECT_EQ(std::string(text, MapWriter::WriteMoved(text, MapLine::ReadNumber("-0.5"), 0)),
              "-0.5");
    EXPECT_EQ(std::string(text, MapWriter::WriteMoved(text, MapLine::ReadNumber("0.5"), -1)),
              "-0.5");
    EXPECT_EQ(MapWriter::FormatNumber(-0.0), "0");
    // Covers the step from two to three digits and both ends of the range. The smallest value has
    // no positive counterpart in 64 bits, so simply negating it before writing its digits would
    // overflow.
    for (std::int64_t v : {std::int64_t{0}, std::int64_t{7}, std::int64_t{-10}, std::int64_t{99},
                           std::int64_t{100}, std::int64_t{-4096}, std::int64_t{1234567},
                           std::numeric_limits<std::int64_t>::max(),
                           std::numeric_limits<std::int64_t>::min()})
        EXPECT_EQ(std::string(text, MapWriter::WriteInteger(text, v)), std::to_string(v));
}

// An axis stays at 0 while its size is at most 4096 units: 16 cells of 256 just fit. Beyond that
// it moves back by half its cells, rounded down to whole cells: 17 cells give 8 * 256 = 2048, and
// 31 give 15 * 256 = 3840. A size of zero or less is never moved.
TEST(LevelPlacement, CentresOnlyTheAxesThatWouldLeaveTheWorld) {
    using O = LevelPlacement::Offset;
    const GridPos cells{256, 256, 256};
    EXPECT_EQ(LevelPlacement::For({16, 16, 2}, cells), (O{0, 0, 0}));
    EXPECT_EQ(LevelPlacement::For({17, 4, 2}, cells), (O{-2048, 0, 0}));
    EXPECT_EQ(LevelPlacement::For({32, 31, 17}, cells), (O{-4096, -3840, -2048}));
    EXPECT_EQ(LevelPlacement::For({64, 1, 1}, {64, 64, 64}), (O{0, 0, 0}));
    EXPECT_EQ(LevelPlacement::For({0, -3, 40}, {256, 256, 0}), (O{0, 0, 0}));
    // 32 cells of 256 are 8192 units, which centred run from -4096 to 4096 exactly. With 33, the
    // 17 cells on the positive side would reach 4352.
    EXPECT_TRUE(LevelPlacement::Fits({32, 32, 32}, cells));
    EXPECT_TRUE(LevelPlacement::Fits({31, 1, 1}, cells));
    EXPECT_FALSE(LevelPlacement::Fits({33, 1, 1}, cells));
    EXPECT_FALSE(LevelPlacement::Fits({1, 1, 100}, {256, 256, 128}));
}

TEST(MapText, ReadErrorsNameTheFileOnce) {
    TempDir dir;
    ToolMessages messages;
    const std::string broken = dir.Write("broken.map", "{\n\"classname\"\n}\n");
    const std::string missing = dir.Path("none.map");
    for (const std::string& path : {broken, missing}) {
        // The messages gather over runs, so they are cleared to let the count of one below hold
        // for each path.
        messages.errors.clear();
        EXPECT_EQ(FoundryTool().Run({"foundry", "check-map", path}), 1);
        ASSERT_EQ(messages.errors.size(), 1u);
        const std::string& error = messages.errors[0];
        EXPECT_EQ(error.rfind(path + (path == broken ? ":3: " : ": cannot read"), 0), 0u) << error;
        // Searching from position 1 skips the path at the start, so a hit would mean that the file
        // is named twice.
        EXPECT_EQ(error.find(path, 1), std::string::npos) << error;
    }
}

// Written bare, these names would be split at the blank or parenthesis, vanish, or be taken for a
// brace or a comment. The test looks at what is read back and not at the quotes themselves.
TEST(MapWriter, QuotesTextureNamesThatWouldNotReadBackAsOneWord) {
    for (const char* texture : {"a b", "", "{x", "//x", "x(y"}) {
        MapGeometry map;
        ASSERT_TRUE(Succeeded(map.Parse(std::string("{\n{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) \"") + texture +
                                  "\" 0 0 0 1 1\n}\n}\n",
                              "q.map")));
        MapGeometry again;
        ASSERT_TRUE(Succeeded(again.Parse(map.Write(), "w.map"))) << map.Write();
        EXPECT_EQ(again.entities[0].brushes[0].faces[0].texture, texture);
    }
}

// Every token as text@line, up to the end.
std::vector<std::string> TokensOf(std::string_view text) {
    MapTokenizer tokens(text);
    MapTokenizer::Token t;
    std::vector<std::string> seen;
    // The kind ends the loop and not an empty text, since a quoted empty string is a token too.
    // Next refills the same token, so its text is copied before the following call.
    for (tokens.Next(t); t.kind != MapTokenizer::Kind::End; tokens.Next(t))
        seen.push_back(std::string(t.text) + "@" + std::to_string(t.line));
    return seen;
}

TEST(MapTokenizer, CommentsEndWordsAndBracketsStandAlone) {
    // The comment starts right against the word, without a blank, and still ends it. The bracket
    // is split from the 1 in the same way.
    EXPECT_EQ(TokensOf("t//x\n[1 ]"), (std::vector<std::string>{"t@1", "[@2", "1@2", "]@2"}));
}

TEST(MapTokenizer, BlanksBeforeATokenAreSkippedWhateverFollowsThem) {
    const struct {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a b", {"a@1", "b@1"}},
        {"a  \tb", {"a@1", "b@1"}},
        {"a //c\nb", {"a@1", "b@2"}},
        {"a /b /", {"a@1", "/b@1", "/@1"}},
        {"a \nb", {"a@1", "b@2"}},
        {"a \r\nb \rc", {"a@1", "b@2", "c@3"}},
        {"a \"x y\" (", {"a@1", "x y@1", "(@1"}},
        {"a ", {"a@1"}},
        {" ", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(TokensOf(c.text), c.tokens) << c.text;
}

}  // namespace
