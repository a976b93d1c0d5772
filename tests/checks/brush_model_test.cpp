/*
 * Feeds one-cube maps through the map parser and BrushModel and checks whether the resulting brush
 * seals against the void and blocks the player. Cube writes the brush text, One wraps it in an
 * entity and returns the built brush, and the tests vary the entity's keys, the face numbers and
 * the texture files in a temporary game folder. The last test expects Build to refuse a brush that
 * is not closed.
 */
#include "checks/brush_model.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/succeeded.h"

namespace {

// A 64-unit cube brush whose every face has this texture and tail.
std::string Cube(const std::string& texture_and_numbers) {
    const std::string t = " " + texture_and_numbers + "\n";
    return "{\n"
           "( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 )" +
           t + "( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 )" + t + "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 )" + t +
           "( 64 64 64 ) ( 64 65 64 ) ( 65 64 64 )" + t + "( 64 64 64 ) ( 65 64 64 ) ( 64 64 65 )" +
           t + "( 64 64 64 ) ( 64 64 65 ) ( 64 65 64 )" + t + "}\n";
}

// A failed parse or build is recorded but does not stop the function; the empty ModelBrush then
// returned avoids indexing an empty vector.
ModelBrush One(const std::string& entity_keys, const std::string& face,
               const std::string& game_dir = "") {
    MapGeometry map;
    EXPECT_TRUE(Succeeded(map.Parse("{\n" + entity_keys + Cube(face) + "}\n", "m.map")));
    BrushModel model;
    const Status s = model.Build(map, game_dir);
    EXPECT_FALSE(s.Failed()) << s.Text();
    EXPECT_EQ(model.brushes.size(), 1u);
    return model.brushes.empty() ? ModelBrush() : model.brushes[0];
}

const std::string WORLD = "\"classname\" \"worldspawn\"\n";

TEST(BrushModel, ContentsFromTheFaceNumbersDecideWhatSealsAndBlocks) {
    struct Case {
        const char* name;
        std::string keys, face;
        bool seals, blocks;
    };
    // After the texture come two shifts, a rotation and two scales, then optionally contents,
    // flags and value. In "1 16 0" the contents are solid, yet flag 16 stops the brush from
    // sealing. The door has the plain wall's face, so only its classname changes the outcome.
    const Case cases[] = {
        {"plain", WORLD, "e1u1/wall1_1 0 0 0 1 1", true, true},
        {"explicit zero", WORLD, "e1u1/wall1_1 0 0 0 1 1 0 0 0", true, true},
        {"player clip", WORLD, "e1u1/clip 0 0 0 1 1 65536 0 0", false, true},
        {"monster clip", WORLD, "e1u1/clip 0 0 0 1 1 131072 0 0", false, false},
        {"water", WORLD, "e1u1/water4 0 0 0 1 1 32 0 0", false, false},
        {"slime", WORLD, "e1u1/sl 0 0 0 1 1 16 0 0", false, false},
        {"lava", WORLD, "e1u1/lava 0 0 0 1 1 8 0 0", false, false},
        {"mist", WORLD, "e1u1/mist 0 0 0 1 1 64 0 0", false, false},
        {"window", WORLD, "e1u1/glass 0 0 0 1 1 2 0 0", false, true},
        {"trans33", WORLD, "e1u1/glass 0 0 0 1 1 1 16 0", false, true},
        {"trans66", WORLD, "e1u1/glass 0 0 0 1 1 0 32 0", false, true},
        {"hint", WORLD, "e1u1/hint 0 0 0 1 1 0 256 0", false, false},
        {"skip", WORLD, "e1u1/skip 0 0 0 1 1 0 512 0", false, false},
        {"detail", WORLD, "e1u1/wall1_1 0 0 0 1 1 134217728 0 0", true, true},
        {"func_group", "\"classname\" \"func_group\"\n", "e1u1/wall1_1 0 0 0 1 1", true, true},
        {"door", "\"classname\" \"func_door\"\n", "e1u1/wall1_1 0 0 0 1 1", false, false},
    };
    for (const Case& c : cases) {
        const ModelBrush b = One(c.keys, c.face);
        EXPECT_EQ(b.SealsAgainstVoid(), c.seals) << c.name;
        EXPECT_EQ(b.BlocksPlayer(), c.blocks) << c.name;
    }
    // Three different numbers show up a mix-up between them: 32 is the contents, 8 the flags, 120
    // the value.
    const ModelBrush water = One(WORLD, "e1u1/water4 0 0 0 1 1 32 8 120");
    EXPECT_EQ(water.faces[0].source, FaceSurface::Source::Face);
    EXPECT_EQ(water.faces[0].flags, 8);
    EXPECT_EQ(water.faces[0].value, 120);
    ASSERT_EQ(water.solid.planes.size(), 6u);
    EXPECT_EQ(water.solid.high, (Vec3{64, 64, 64}));
}

// A .wal header with these flags, contents and value.
std::string Wal(int flags, int contents, int value) {
    std::string bytes(100, '\0');
    auto put = [&](std::size_t at, int v) {
        // Little-endian, lowest byte first: 32 becomes the bytes 32, 0, 0, 0.
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(88, flags);
    put(92, contents);
    put(96, value);
    return bytes;
}

TEST(BrushModel, FacesWithoutNumbersTakeTheTextureHeaderFromTheGameFolder) {
    TempDir game;
    game.Write("baseq2/textures/e1u1/water4.wal", Wal(8, 32, 0));
    // Nine bytes end long before the contents at offset 92, so the file yields no header.
    game.Write("baseq2/textures/e1u1/short.wal", "too short");
    const ModelBrush water = One(WORLD, "e1u1/water4 0 0 0 1 1", game.Dir());
    EXPECT_EQ(water.faces[0].source, FaceSurface::Source::Texture);
    EXPECT_EQ(water.contents, q2::CONTENTS_WATER);
    EXPECT_FALSE(water.SealsAgainstVoid());
    // The face's own numbers win over the texture; a missing or short file is solid.
    EXPECT_TRUE(One(WORLD, "e1u1/water4 0 0 0 1 1 1 0 0", game.Dir()).SealsAgainstVoid());
    EXPECT_TRUE(One(WORLD, "e1u1/short 0 0 0 1 1", game.Dir()).SealsAgainstVoid());
    EXPECT_TRUE(One(WORLD, "e1u1/none 0 0 0 1 1", game.Dir()).SealsAgainstVoid());
    // The folder above the maps folder holds textures/ directly too.
    TempDir baseq2;
    baseq2.Write("textures/e1u1/water4.wal", Wal(8, 32, 0));
    // The result keeps its trailing separator, which is why appending "maps/" gives back the
    // folder passed in.
    const std::string game_dir = BrushModel::GameDirectoryOf(baseq2.Path("maps/"));
    EXPECT_EQ(game_dir + "maps/", baseq2.Path("maps/"));
    EXPECT_FALSE(One(WORLD, "e1u1/water4 0 0 0 1 1", game_dir).SealsAgainstVoid());
}

TEST(BrushModel, AnOpenBrushIsRefusedWithItsLine) {
    MapGeometry map;
    ASSERT_TRUE(Succeeded(map.Parse("{\n" + WORLD +
                              "{\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) t 0 0 0 1 1\n"
                              "( 0 0 0 ) ( 0 0 1 ) ( 1 0 0 ) t 0 0 0 1 1\n"
                              "( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) t 0 0 0 1 1\n"
                              "( 9 9 9 ) ( 9 10 9 ) ( 10 9 9 ) t 0 0 0 1 1\n}\n}\n",
                          "m.map")));
    const Status s = BrushModel().Build(map, "");
    ASSERT_TRUE(s.Failed());
    EXPECT_NE(s.Text().find("the brush on line 3"), std::string::npos) << s.Text();
}

}  // namespace
