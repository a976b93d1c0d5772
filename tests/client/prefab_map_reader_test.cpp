// Reading a prefab map: lines of any length, line ends, entities by brace
// depth, the world entity and class names.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "client/prefab_map.h"
#include "tests/client/client_world.h"

namespace {

using Entities = std::vector<PrefabMap::Entity>;

// Loads text through a memory stream, as a fuzzer would.
PrefabMap Loaded(std::string text) {
    PrefabMap map;
    // The stream reads straight out of text's buffer, so the string is taken by value and has to
    // live until Load returns. Its size marks the end of the input, so bytes such as a CR or a
    // byte order mark reach the reader untouched.
    std::FILE* stream = fmemopen(text.data(), text.size(), "r");
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_NE(stream, nullptr);
    EXPECT_TRUE(map.Load(stream));
    return map;
}

// One file as bytes and what loading it must give: the lines of each entity, and how many problems
// are reported for a file that still loads.
struct SplitCase {
    const char* name;
    std::string text;
    // One inner list for each entity, one string for each line, without line ends or the blanks
    // around the line.
    Entities entities;
    std::size_t problems;
};

class Splitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Splitting, GivesTheEntitiesByBraceDepth) {
    const SplitCase& c = GetParam();
    const PrefabMap map = Loaded(c.text);
    EXPECT_EQ(map.entities, c.entities);
    EXPECT_EQ(map.Problems().size(), c.problems);
}

// The same world twice: here as the eight lines of a file, and in WORLD_LINES as the reader should
// hand them back. A change to one needs the same change in the other.
const std::string WORLD_WITH_BRUSH =
    "{\n\"classname\" \"worldspawn\"\n{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) a 0 0 0 1 1\n"
    "( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 ) a 0 0 0 1 1\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) a 0 0 0 1 1\n}\n}\n";
const PrefabMap::Entity WORLD_LINES = {"{",
                                       "\"classname\" \"worldspawn\"",
                                       "{",
                                       "( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) a 0 0 0 1 1",
                                       "( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 ) a 0 0 0 1 1",
                                       "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) a 0 0 0 1 1",
                                       "}",
                                       "}"};
const PrefabMap::Entity LIGHT = {"{", "\"classname\" \"light\"", "}"};

// An entity runs from the brace that opens it until the depth is back at 0. WorldWithBrush goes 1,
// 2 at the brush, 1, then 0, so its eight lines make one entity. Comments and blank lines are
// dropped at depth 0 but kept inside an entity. ItemsSharingALine has several items on each of its
// three lines, yet expects a single problem for the whole file.
INSTANTIATE_TEST_SUITE_P(
    PrefabMapReader, Splitting,
    ::testing::Values(
        SplitCase{"EmptyFile", "", {}, 0},
        SplitCase{"WorldWithBrush", WORLD_WITH_BRUSH, {WORLD_LINES}, 0},
        SplitCase{"CommentsOutsideEntities",
                  "// made by hand\n\n" + WORLD_WITH_BRUSH + "// the light\n{\n\"classname\" \"light\"\n}\n",
                  {WORLD_LINES, LIGHT},
                  0},
        SplitCase{"CrLfLikeLf", "{\r\n\"classname\" \"light\"\r\n}\r\n", {LIGHT}, 0},
        SplitCase{"LoneCrEndsALine", "{\r\"classname\" \"light\"\r}", {LIGHT}, 0},
        SplitCase{"BlanksTrimmedAndCommentAfterBrace",
                  "  {  // the light\n\t\"classname\" \"light\" \t\n   }  \n",
                  {{"{  // the light", "\"classname\" \"light\"", "}"}},
                  0},
        SplitCase{"BlankAndCommentLinesInsideKeptAfterAByteOrderMark",
                  "\xEF\xBB\xBF{\n\t\"classname\" \"worldspawn\"\n\n{ // a box\n"
                  "\t( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) a 0 0 0 1 1 // west\n// the rest\n}\n}\n",
                  {{"{", "\"classname\" \"worldspawn\"", "", "{ // a box",
                    "( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) a 0 0 0 1 1 // west", "// the rest", "}", "}"}},
                  0},
        SplitCase{"BracesInValuesAndCommentsOpenNothing",
                  "{\n\"a\" \"{\"\n// }\n}\n",
                  {{"{", "\"a\" \"{\"", "// }", "}"}},
                  0},
        // Items sharing lines are read as the map library reads them and
        // copied one per line, numbers as its writer spells them.
        SplitCase{"ItemsSharingALine",
                  "{ \"classname\" \"worldspawn\" { ( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) a 0 0 0 1 1\n"
                  "( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 ) a 0 0 0 1 1 ( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) a 0 0 0 "
                  "1 1 } }\n{ \"classname\" \"light\" }",
                  {WORLD_LINES, LIGHT},
                  1}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// What the map library refuses, the copy refuses too, naming the line: the
// two readers take the same files.
TEST(PrefabMapReader, RefusesWhatTheMapLibraryRefuses) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"{\n\"classname\" \"light\"\n}\nstray text\n",
         "line 4: expected '{' to open an entity, found 'stray'"},
        {"}\n{\n\"classname\" \"light\"\n}\n", "line 1: expected '{' to open an entity, found '}'"},
        {"{\n\"classname\" \"light\"\n}\n{\n\"classname\" \"info_null\"\n{\n",
         "line 7: brush opened on line 6 is not closed"},
        {"{\n\"classname\" \"worldspawn\"\n{\n( 0 0 0 ) ( 0 1 0 ) a 0 0 0 1 1\n}\n}\n",
         "line 4: expected '(' to open a plane point, found 'a'"},
        {"{\n\"classname\"\n}\n", "line 3: expected the value of key \"classname\", found '}'"},
    };
    for (const auto& c : cases) {
        PrefabMap map;
        EXPECT_EQ(map.LoadText(c.text).Text(), c.error) << c.text;
        // The first and third cases hold a complete light before the error. It must not be kept
        // either: a refused map gives no entities at all.
        EXPECT_TRUE(map.entities.empty()) << c.text;
    }
    ClientWorld world;
    PrefabMap map;
    const std::string path = world.WritePrefab("bad.map", cases[0].text);
    // Loading by path puts the path before the same message that LoadText gives, and keeps it
    // apart in File() as well.
    const Status refused = map.Load(path);
    EXPECT_EQ(refused.Text(), path + ": " + cases[0].error);
    EXPECT_EQ(refused.File(), path);
}

TEST(PrefabMapReader, LongLinesAreReadWhole) {
    // The lengths lie on both sides of 512, just under 1024 and beyond 65536, so a reader that cut
    // lines at a fixed buffer would fail here. The key and quotes add 12 characters: a value of
    // 510 makes a line of 522.
    for (std::size_t length : {510u, 511u, 512u, 1023u, 2000u, 70000u}) {
        const std::string value(length, 'v');
        const std::string line = "\"message\" \"" + value + "\"";
        const PrefabMap map = Loaded("{\n" + line + "\n}\n");
        ASSERT_EQ(map.entities.size(), 1u) << length;
        EXPECT_EQ(map.entities[0], (PrefabMap::Entity{"{", line, "}"})) << length;
    }
}

TEST(PrefabMapReader, FileThatCannotBeReadLeavesNoEntities) {
    ClientWorld world;
    PrefabMap map;
    // A good map is loaded first, so that the failed loads below have entities to clear.
    ASSERT_TRUE(map.Load(world.WritePrefab("room.map", WORLD_WITH_BRUSH)));
    ASSERT_EQ(map.entities.size(), 1u);

    const std::string missing = world.dir.Path("foundry/missing.map");
    const std::string why = map.Load(missing).Text();
    EXPECT_TRUE(map.entities.empty());
    EXPECT_NE(why.find(missing), std::string::npos) << why;
    EXPECT_NE(why.find("No such file"), std::string::npos) << why;

    // A folder is there and may even open as a stream, so it needs an error of its own instead of
    // passing for an empty map.
    const std::string folder = map.Load(world.dir.Path("foundry")).Text();
    EXPECT_NE(folder.find("is a directory"), std::string::npos) << folder;
    // Nothing of the map read before is written after a failed load.
    std::string out;
    // Asked as the first module, which would also write the world keys and the player starts, so
    // empty output shows that nothing was left to write.
    map.WriteWorldBrushes(out, {0, 0, 0}, true);
    map.WriteEntities(out, {0, 0, 0}, true);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(map.HasWorldEntity());
}

TEST(PrefabMapReader, ClassNameIsTheValueOfTheClassnameKey) {
    EXPECT_EQ(PrefabMap::ClassName({"{", "\"classname\" \"info_player_start\"", "}"}),
              "info_player_start");
    EXPECT_EQ(PrefabMap::ClassName({"{", "\"origin\" \"0 0 0\"", "}"}), "");
    // A value that mentions the word does not make the line the class name.
    EXPECT_EQ(PrefabMap::ClassName(
                  {"{", "\"message\" \"classname here\"", "\"classname\" \"light\"", "}"}),
              "light");
    const PrefabMap map = Loaded(WORLD_WITH_BRUSH + "{\n\"classname\" \"light\"\n}\n");
    ASSERT_EQ(map.entities.size(), 2u);
    EXPECT_EQ(PrefabMap::ClassName(map.entities[1]), "light");
    EXPECT_TRUE(map.HasWorldEntity());
    EXPECT_FALSE(Loaded("{\n\"classname\" \"light\"\n}\n").HasWorldEntity());
    // The class name is compared without regard to case, as the writer's passes do.
    EXPECT_TRUE(Loaded("{\n\"classname\" \"WorldSpawn\"\n}\n").HasWorldEntity());
}

}  // namespace
